#include "common/responder.hpp"

namespace vandel {

Responder::~Responder() {
  if (sink_) send(Reply{false, "the command ended without an answer"});
}

void Responder::resolve(std::string json_value) {
  send(Reply{true, std::move(json_value)});
}

void Responder::reject(std::string error) {
  send(Reply{false, std::move(error)});
}

void Responder::send(Reply reply) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  try {
    sink(std::move(reply));
  } catch (...) {
    // The page went away; nobody is left to tell.
  }
}

}  // namespace vandel
