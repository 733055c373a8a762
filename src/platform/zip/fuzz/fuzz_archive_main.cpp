/*
 * libFuzzer entry point: every input goes to run_archive, and it always answers 0.
 */
#include "platform/zip/fuzz/fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vandel::zip::fuzz::run_archive(data, size);
  return 0;
}
