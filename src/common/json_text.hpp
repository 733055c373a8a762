#pragma once

#include <string>
#include <string_view>

namespace vandel {

// A JSON string literal for the text, with the standard escapes. Bytes that are not
// valid UTF-8 are replaced by U+FFFD so the output always parses.
std::string json_quote(std::string_view text);

}  // namespace vandel
