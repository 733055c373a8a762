#pragma once

#include <functional>
#include <string>

namespace vandel {

// What a command answers the page: a JSON value, or one error text.
struct Reply {
  bool ok = false;
  std::string value;  // JSON text of the value when ok, else the bare error text
};

// Answers one invocation exactly once. Move-only; one that is dropped unused
// answers with an error so the page's call never hangs.
class Responder {
 public:
  using Sink = std::function<void(Reply)>;

  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
  Responder& operator=(Responder&&) = delete;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(std::string json_value);
  void reject(std::string error);

 private:
  void send(Reply reply);
  Sink sink_;
};

}  // namespace vandel
