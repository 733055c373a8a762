#include <gtest/gtest.h>

#include <filesystem>

#include "platform/zip/fuzz/fuzz_targets.hpp"
#include "temp_dir.hpp"

namespace vandel::test {
namespace {

// Replays the committed seeds through the fuzzers' entry points, so every
// build (and the sanitizer build) runs them; a crash or a sanitizer report fails.
void replay(const std::string& folder, void (*target)(const std::uint8_t*, std::size_t)) {
  std::size_t count = 0;
  for (const auto& file :
       std::filesystem::directory_iterator(std::filesystem::path(VANDEL_ZIP_CORPUS) / folder)) {
    std::string bytes = read_file(file.path());
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Every prefix too: truncated archives and streams are the common damage.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64) {
      target(reinterpret_cast<const std::uint8_t*>(bytes.data()), cut);
    }
    ++count;
  }
  EXPECT_GT(count, 0u);
}

TEST(ZipCorpus, ArchiveSeedsReplay) {
  replay("archive", zip::fuzz::run_archive);
}

TEST(ZipCorpus, Deflate64SeedsReplay) {
  replay("deflate64", zip::fuzz::run_deflate64);
}

}  // namespace
}  // namespace vandel::test
