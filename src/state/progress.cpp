#include "state/progress.hpp"

#include "common/json_text.hpp"

namespace vandel {

std::string to_json(const ProgressPayload& payload) {
  std::string out = "{\"patch_id\":";
  out += std::to_string(payload.patch_id);
  out += ",\"description\":";
  out += json_quote(payload.description);
  out += ",\"percent\":";
  out += std::to_string(payload.percent);
  out += "}";
  return out;
}

void emit_progress(AppHandle& app, ProgressPayload payload) noexcept {
  try {
    app.emit(kProgressEvent, to_json(payload));
  } catch (...) {
    // A lost event never changes what the command does next.
  }
}

}  // namespace vandel
