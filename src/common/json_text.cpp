/*
 * Quotes text via nlohmann::json, replacing invalid UTF-8 instead of throwing.
 */
#include "common/json_text.hpp"

#include <nlohmann/json.hpp>

namespace vandel {

std::string json_quote(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vandel
