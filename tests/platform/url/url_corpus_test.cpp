#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/url/fuzz/fuzz_targets.hpp"
#include "platform/url/url.hpp"
#include "temp_dir.hpp"

namespace vandel::test {
namespace {

// Replays the committed seeds and every prefix of each through the fuzzer's entry point
// (which aborts when a serialisation does not parse back to itself), so every build and
// the sanitizer build run them. Every seed is a URL the parser takes, so the round trip is
// exercised, not only the refusals.
TEST(UrlCorpus, SeedsParseAndRoundTrip) {
  int seeds = 0;
  for (const auto& file : std::filesystem::directory_iterator(VANDEL_URL_CORPUS)) {
    const std::string bytes = read_file(file.path());
    EXPECT_TRUE(url::parse(bytes).ok()) << file.path();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) url::fuzz::run_url(data, cut);
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
}  // namespace vandel::test
