#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.hpp"
#include "updates/fuzz/fuzz_targets.hpp"
#include "updates/manifest_reader.hpp"

namespace vandel::test {
namespace {

const std::filesystem::path kCorpus = VANDEL_MANIFEST_CORPUS;

// Replays the committed seeds, and every prefix of each (a body cut short is the common
// damage), through the fuzzer's entry point, so every build and the sanitizer build run
// them; a crash or a sanitizer report fails.
TEST(ManifestCorpus, SeedsAndTheirPrefixesReplay) {
  int seeds = 0;
  for (const auto& file : std::filesystem::directory_iterator(kCorpus)) {
    const std::string bytes = read_file(file.path());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) updates::fuzz::run_manifest(data, cut);
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

// The good seeds read cleanly: a reader that refused them all would make the replay above
// prove nothing.
TEST(ManifestCorpus, GoodSeedsRead) {
  for (const char* name : {"three-patches.json", "empty.json", "unknown-keys.json"}) {
    const auto read = read_manifest(read_file(kCorpus / name));
    EXPECT_TRUE(read.ok()) << name << ": " << (read ? "" : read.error());
  }
}

}  // namespace
}  // namespace vandel::test
