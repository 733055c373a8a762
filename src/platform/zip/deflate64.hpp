#pragma once

#include <memory>

#include "platform/zip/compressed_input.hpp"

namespace vandel::zip {

// Decoder for Deflate64 ("enhanced deflate", method 9): deflate with a 64 KiB
// window, length code 285 meaning 3 + 16 extra bits, and distance codes 30 and
// 31 (14 extra bits each). No packaged library reads it, so it is ours.
std::unique_ptr<Decoder> make_deflate64_decoder(CompressedInput input);

}  // namespace vandel::zip
