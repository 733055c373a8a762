/*
 * Writes an UpdateStatus as a compact JSON object by concatenation. Every field is a number or a
 * boolean, so nothing needs quoting.
 */
#include "updates/update_status.hpp"

namespace vandel {

std::string to_json(const UpdateStatus& status) {
  std::string out = "{\"latest\":";
  out += std::to_string(status.latest);
  out += ",\"local\":";
  out += std::to_string(status.local);
  out += ",\"needs_install\":";
  out += status.needs_install ? "true" : "false";
  out += ",\"pending\":";
  out += std::to_string(status.pending);
  out += "}";
  return out;
}

}  // namespace vandel
