/*
 * Passes raw fuzzer bytes to read_manifest as a string view and discards the result. Only crashes
 * and sanitizer reports count.
 */
#include "updates/fuzz/fuzz_targets.hpp"

#include <string_view>

#include "updates/manifest_reader.hpp"

namespace vandel::updates::fuzz {

void run_manifest(const std::uint8_t* data, std::size_t size) {
  (void)read_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace vandel::updates::fuzz
