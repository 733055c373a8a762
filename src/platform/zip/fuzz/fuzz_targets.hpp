#pragma once

#include <cstddef>
#include <cstdint>

// The fuzzers' entry points, kept apart from libFuzzer so a test can replay the
// seed corpus through them in an ordinary (sanitizer) build.
namespace vandel::zip::fuzz {

// Opens the bytes as an archive and reads every entry it can get.
void run_archive(const std::uint8_t* data, std::size_t size);

// Decodes the bytes as a raw Deflate64 stream.
void run_deflate64(const std::uint8_t* data, std::size_t size);

}  // namespace vandel::zip::fuzz
