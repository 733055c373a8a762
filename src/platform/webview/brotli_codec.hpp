#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace vandel::webview {

// Brotli at the best quality: used once, at build time, for the embedded files.
Result<std::string> brotli_compress(std::span<const std::uint8_t> bytes);

// Decodes a whole Brotli stream; a truncated or corrupt stream is an error.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace vandel::webview
