/*
 * Entry point for libFuzzer that hands each input to the manifest target. It always returns 0.
 */
#include "updates/fuzz/fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vandel::updates::fuzz::run_manifest(data, size);
  return 0;
}
