/*
 * libFuzzer's entry point: every input goes to run_url, and 0 is always returned.
 */
#include "platform/url/fuzz/fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vandel::url::fuzz::run_url(data, size);
  return 0;
}
