#pragma once

#include <string>
#include <string_view>

namespace vandel {

// ASCII-only case folding: protocol tokens (schemes, hosts, header names, MIME types)
// compare this way, never by the C locale.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace vandel
