#pragma once

#include <cstdint>
#include <memory>

#include "platform/zip/compressed_input.hpp"

// Decoders over the system libraries, one per compression method.
namespace vandel::zip {

// Largest dictionary or window we allocate for an entry, so a hostile header
// cannot make us reserve unbounded memory.
inline constexpr std::uint64_t kMaxDecoderMemory = 1536ull * 1024 * 1024;

std::unique_ptr<Decoder> make_stored_decoder(CompressedInput input);
std::unique_ptr<Decoder> make_inflate_decoder(CompressedInput input);
std::unique_ptr<Decoder> make_bzip2_decoder(CompressedInput input);
// The zip LZMA layout: version (2 bytes), properties size (2), properties, then
// a raw LZMA1 stream with or without an end marker.
std::unique_ptr<Decoder> make_lzma_decoder(CompressedInput input, std::uint64_t uncompressed_size);
std::unique_ptr<Decoder> make_zstd_decoder(CompressedInput input);
std::unique_ptr<Decoder> make_xz_decoder(CompressedInput input);

}  // namespace vandel::zip
