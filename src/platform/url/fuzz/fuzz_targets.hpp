#pragma once

#include <cstddef>
#include <cstdint>

// The URL parser fuzzer's entry point, kept apart from libFuzzer so a test can replay the
// seed corpus through it in an ordinary (sanitizer) build.
namespace vandel::url::fuzz {

// Parses the bytes as a URL; a URL that parses must serialise to a text that parses again
// to the same serialisation, or the process aborts (the fuzzer reports it as a crash).
void run_url(const std::uint8_t* data, std::size_t size);

}  // namespace vandel::url::fuzz
