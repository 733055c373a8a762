#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/archive.hpp"
#include "platform/zip/fuzz/fuzz_targets.hpp"
#include "temp_dir.hpp"

namespace vandel::test {
namespace {

std::vector<std::filesystem::path> seeds(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& file :
       std::filesystem::directory_iterator(std::filesystem::path(VANDEL_ZIP_CORPUS) / folder)) {
    found.push_back(file.path());
  }
  return found;
}

// Replays the committed seeds through the fuzzers' entry points, so every
// build (and the sanitizer build) runs them; a crash or a sanitizer report fails.
void replay(const std::string& folder, void (*target)(const std::uint8_t*, std::size_t)) {
  const auto files = seeds(folder);
  EXPECT_FALSE(files.empty());
  for (const auto& path : files) {
    std::string bytes = read_file(path);
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Every prefix too: truncated archives and streams are the common damage.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64) {
      target(reinterpret_cast<const std::uint8_t*>(bytes.data()), cut);
    }
  }
}

TEST(ZipCorpus, ArchiveSeedsReplay) {
  replay("archive", zip::fuzz::run_archive);
}

TEST(ZipCorpus, Deflate64SeedsReplay) {
  replay("deflate64", zip::fuzz::run_deflate64);
}

// The archive seeds uncut are good data (one per method, Deflate64 included): a reader
// that refused them all would make the replay above prove nothing. The raw Deflate64
// seeds need not be: one is plain deflate, whose length code 285 means another thing.
TEST(ZipCorpus, UncutSeedsReadCleanly) {
  for (const auto& path : seeds("archive")) {
    const std::string bytes = read_file(path);
    auto archive = zip::Archive::open_memory(bytes);
    ASSERT_TRUE(archive.ok()) << path << ": " << archive.error();
    EXPECT_GT(archive->size(), 0u) << path;
    for (std::size_t i = 0; i < archive->size(); ++i) {
      auto entry = archive->entry(i);
      ASSERT_TRUE(entry.ok()) << path << ": " << entry.error();
      std::vector<char> buffer(8192);
      auto reader = entry->reader();
      for (;;) {
        auto got = reader.read(buffer);
        ASSERT_TRUE(got.ok()) << path << " " << entry->name << ": " << got.error();
        if (*got == 0) break;
      }
    }
  }
}

}  // namespace
}  // namespace vandel::test
