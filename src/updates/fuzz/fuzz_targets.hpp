#pragma once

#include <cstddef>
#include <cstdint>

// The manifest fuzzer's entry point, kept apart from libFuzzer so a test can replay the
// seed corpus through it in an ordinary (sanitizer) build.
namespace vandel::updates::fuzz {

// Reads the bytes as a manifest body.
void run_manifest(const std::uint8_t* data, std::size_t size);

}  // namespace vandel::updates::fuzz
