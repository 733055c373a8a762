/*
 * libFuzzer entry point: every input goes to run_deflate64, and it always answers 0.
 */
#include "platform/zip/fuzz/fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vandel::zip::fuzz::run_deflate64(data, size);
  return 0;
}
