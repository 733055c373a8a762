// The admin tool's archives, read back with the patcher's own reader.
#include "archive_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/archive.hpp"
#include "temp_dir.hpp"

namespace vandel::admin {
namespace {

namespace fs = std::filesystem;

// Bytes that compress a little but not to nothing.
std::string varied(std::size_t size) {
  std::string bytes(size, '\0');
  // The fixed seed makes every call with the same size return the same bytes, using letters a..g.
  std::uint32_t x = 12345;
  for (auto& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 7);
  }
  return bytes;
}

// Reads in 4096-byte pieces until a read returns 0. A read error records a test failure and
// returns what was read so far.
std::string read_entry(const zip::Entry& entry) {
  auto reader = entry.reader();
  std::string content;
  char buffer[4096];
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) {
      ADD_FAILURE() << entry.name << ": " << got.error();
      return content;
    }
    if (*got == 0) return content;
    content.append(buffer, *got);
  }
}

TEST(ZipWriter, EveryMethodReadsBackWithThePatchersReader) {
  test::TempDir dir;
  // 3 MiB + 17 bytes spans several reader pieces and does not end on a piece boundary.
  const std::string big = varied(3 * (1 << 20) + 17);  // more than one read piece
  test::write_file(dir / "big", big);
  test::write_file(dir / "empty", "");
  test::write_file(dir / "game", "#!/bin/sh\n");
  fs::permissions(dir / "game", fs::perms::owner_exec, fs::perm_options::add);

  struct Case {
    Method method;
    bool zip64;
  };
  // Each method is tried once without zip64, and deflate is tried again with zip64 forced.
  for (const auto& c :
       {Case{Method::store, false}, Case{Method::deflate, false}, Case{Method::bzip2, false},
        Case{Method::xz, false}, Case{Method::zstd, false}, Case{Method::deflate, true}}) {
    // The label is the method's numeric value plus a zip64 marker, because Method has no text form
    // here.
    const auto label = std::to_string(static_cast<int>(c.method)) + (c.zip64 ? " zip64" : "");
    const auto path = dir / "out.zip";
    auto writer = ZipWriter::create(path, {.force_zip64 = c.zip64});
    ASSERT_TRUE(writer.ok()) << writer.error();
    ASSERT_TRUE(writer->add_directory("top/").ok());
    ASSERT_TRUE(writer->add_file("top/mapas/ção.txt", dir / "big", c.method).ok());
    ASSERT_TRUE(writer->add_file("empty", dir / "empty", c.method).ok());
    ASSERT_TRUE(writer->add_file("Vandel.exe", dir / "game", c.method).ok());
    ASSERT_TRUE(writer->finish().ok());

    auto archive = zip::Archive::open_path(path);
    ASSERT_TRUE(archive.ok()) << label << ": " << archive.error();
    // One directory and three files, read back in the order they were added.
    ASSERT_EQ(archive->size(), 4u) << label;
    std::vector<zip::Entry> entries;
    for (std::size_t i = 0; i < archive->size(); ++i) {
      auto entry = archive->entry(i);
      ASSERT_TRUE(entry.ok()) << label << ": " << entry.error();
      entries.push_back(std::move(*entry));
    }
    EXPECT_EQ(entries[0].name, "top/");
    EXPECT_TRUE(entries[0].is_directory);
    EXPECT_EQ(entries[1].name, "top/mapas/ção.txt") << label;
    // The recorded ZIP method number must equal the enum's value.
    EXPECT_EQ(entries[1].method, static_cast<std::uint16_t>(c.method)) << label;
    // EXPECT_TRUE on == keeps a failure from printing 3 MiB of content.
    EXPECT_TRUE(read_entry(entries[1]) == big) << label;
    EXPECT_EQ(read_entry(entries[2]), "") << label;
    EXPECT_EQ(read_entry(entries[3]), "#!/bin/sh\n") << label;
    // The executable flag follows the source file's owner-exec permission. The empty file lacks
    // it.
    EXPECT_TRUE(entries[3].executable) << label;
    EXPECT_FALSE(entries[2].executable) << label;
  }
}

TEST(ZipWriter, SameInputGivesTheSameBytes) {
  test::TempDir dir;
  test::write_file(dir / "f", varied(5000));
  std::vector<std::string> archives;
  for (const char* name : {"a.zip", "b.zip"}) {
    // The modification time changes before each write, so the archives match only if the writer
    // leaves file times out of its output.
    fs::last_write_time(dir / "f", fs::file_time_type::clock::now());
    auto writer = ZipWriter::create(dir / name);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->add_file("f", dir / "f", Method::deflate).ok());
    ASSERT_TRUE(writer->finish().ok());
    archives.push_back(test::read_file(dir / name));
  }
  EXPECT_EQ(archives[0], archives[1]);
}

}  // namespace
}  // namespace vandel::admin
