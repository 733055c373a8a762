// extract_entries reads ahead on a second thread while the caller writes: these cover what
// that adds, with more entries (and bigger ones) than the read-ahead buffer holds.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/folder.hpp"
#include "platform/zip/extract_file.hpp"
#include "temp_dir.hpp"
#include "tree_snapshot.hpp"
#include "zip_fixtures.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

// Larger than the buffer between the threads, so the reader blocks inside it.
constexpr std::size_t kBig = std::size_t{9} << 20;

struct Outcome {
  std::optional<zip::ExtractFailure> failure;
  std::vector<std::size_t> written;
};

Outcome extract(const std::string& bytes, const std::filesystem::path& root) {
  auto archive = zip::Archive::open_memory(bytes);
  EXPECT_TRUE(archive) << archive.error();
  auto folder = os::Folder::open(root);
  EXPECT_TRUE(folder) << folder.error();
  Outcome run;
  run.failure = zip::extract_entries(
      *archive, *folder, [](std::string_view name) { return std::optional(name); },
      [&](std::size_t index) { run.written.push_back(index); });
  return run;
}

std::vector<std::size_t> first(std::size_t n) {
  std::vector<std::size_t> indices(n);
  for (std::size_t i = 0; i < n; ++i) indices[i] = i;
  return indices;
}

// Small files, many of them under names used before, with folder entries between them.
TEST(ExtractEntries, LaterNamesWinAndEveryEntryIsReportedInOrder) {
  TempDir dir;
  std::vector<ZipEntrySpec> entries;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    if (i % 250 == 0) {
      const std::string folder = "d" + std::to_string(i % 7) + "/empty" + std::to_string(i) + "/";
      entries.push_back({.name = folder});
      expected[folder.substr(0, folder.size() - 1)] = "dir";
    }
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i % 300);
    const std::string data = "version " + std::to_string(i) + std::string(i % 5000, 'x');
    entries.push_back(i % 2 ? deflated(name, data) : ZipEntrySpec{.name = name, .data = data});
    expected[name] = "file: " + data;
  }
  for (int d = 0; d < 7; ++d) expected["d" + std::to_string(d)] = "dir";
  // Files bigger than a decoder's buffer, some written by their decoders ahead of their
  // turn, under names used before and after them.
  for (int i = 0; i < 6; ++i) {
    const std::string name = i % 2 ? "d1/f7" : "big";
    const std::string data = mixed_content((3 << 20) + i, static_cast<unsigned>(i));
    entries.push_back(deflated(name, data));
    expected[name] = "file: " + data;
  }
  entries.push_back({.name = "d1/f7", .data = "small again"});
  expected["d1/f7"] = "file: small again";

  const Outcome run = extract(make_zip(entries), dir.path());
  ASSERT_FALSE(run.failure) << run.failure->error.message;
  EXPECT_EQ(run.written, first(entries.size()));
  EXPECT_EQ(snapshot(dir.path()), expected);  // no temporary left anywhere
}

struct FailureCase {
  std::string label;
  ZipEntrySpec failing;
  std::string error;
  bool archive_at_fault;
};

// Entry 100 fails while the reader has later entries (a big one among them) queued or on
// the way: it is the failure reported, nothing after it is written, and its old file stays.
TEST(ExtractEntries, FirstFailureWinsAndNothingAfterItIsWritten) {
  const std::string big = mixed_content(kBig, 3);
  const std::vector<FailureCase> cases = {
      {"checksum of a small file",
       {.name = "target", .data = "damaged", .crc = 1},
       "Invalid checksum",
       true},
      {"checksum of a file larger than the buffer",
       {.name = "target", .data = big, .crc = 1},
       "Invalid checksum",
       true},
      {"refused entry",
       {.name = "target", .data = "secret", .flags = 1},
       "unsupported Zip archive: Password required to decrypt file",
       true},
      {"target is a folder",
       {.name = "taken/x", .data = "x"},
       "Is a directory (os error 21)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "target", "old");
    write_file(dir / "later0", "old later");
    std::filesystem::create_directories(dir / "taken" / "x");

    std::vector<ZipEntrySpec> entries;
    for (int i = 0; i < 100; ++i) {
      entries.push_back({.name = "early/" + std::to_string(i), .data = std::to_string(i)});
    }
    entries.push_back(c.failing);
    entries.push_back({.name = "later0", .data = "new"});
    entries.push_back(deflated("big", big));
    for (int i = 1; i < 200; ++i) {
      entries.push_back({.name = "later" + std::to_string(i), .data = "x"});
    }

    auto expected = snapshot(dir.path());
    expected["early"] = "dir";
    for (int i = 0; i < 100; ++i)
      expected["early/" + std::to_string(i)] = "file: " + std::to_string(i);

    const Outcome run = extract(make_zip(entries), dir.path());
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->error.message, c.error);
    EXPECT_EQ(run.failure->archive_at_fault, c.archive_at_fault);
    EXPECT_EQ(run.written, first(100));
    EXPECT_EQ(snapshot(dir.path()), expected);
  }
}

// An exception on the reading thread comes out on the caller's, after the entries before.
TEST(ExtractEntries, ExceptionWhileReadingReachesTheCaller) {
  TempDir dir;
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 50; ++i) entries.push_back({.name = std::to_string(i), .data = "x"});
  const std::string bytes = make_zip(entries);
  auto archive = zip::Archive::open_memory(bytes);
  ASSERT_TRUE(archive);
  auto folder = os::Folder::open(dir.path());
  ASSERT_TRUE(folder);
  std::vector<std::size_t> written;
  auto place = [](std::string_view name) -> std::optional<std::string_view> {
    if (name == "40") throw std::runtime_error("no room for the name");
    return name;
  };
  EXPECT_THROW(zip::extract_entries(*archive, *folder, place,
                                    [&](std::size_t index) { written.push_back(index); }),
               std::runtime_error);
  EXPECT_EQ(written, first(40));
  EXPECT_TRUE(std::filesystem::exists(dir / "39"));
  EXPECT_FALSE(std::filesystem::exists(dir / "41"));
}

}  // namespace
}  // namespace vandel::test
