#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vandel::crypto {

// Standard alphabet with padding, the form keys and signatures are published in.
std::string base64_encode(std::string_view bytes);

// Strict decoding of that form; spaces, tabs and line ends around or inside are ignored
// (a signature file saved by an editor ends with one). Nothing else is accepted.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vandel::crypto
