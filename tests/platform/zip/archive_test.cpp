#include "platform/zip/archive.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "platform/zip/entry_name.hpp"
#include "temp_dir.hpp"
#include "zip_fixtures.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

using zip::Archive;

const std::string kPython = R"(
import sys, zipfile
method = {'stored': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED,
          'bzip2': zipfile.ZIP_BZIP2, 'lzma': zipfile.ZIP_LZMA}[sys.argv[1]]
with zipfile.ZipFile(sys.argv[2], 'w', compression=method) as z:
    z.writestr('top/', b'')
    z.write(sys.argv[3], 'top/data/big.bin')
    z.writestr('top/empty.txt', b'')
)";

struct MethodCase {
  std::string label;
  std::uint16_t method;
};

class MethodRoundTrip : public ::testing::TestWithParam<MethodCase> {};

// Builds the archive for one case with a real tool; answers its path.
std::filesystem::path build_archive(const TempDir& dir, const MethodCase& c,
                                    const std::string& content) {
  auto source = dir / "big.bin";
  write_file(source, content);
  auto archive = dir / "a.zip";
  const std::string& label = c.label;
  if (label.rfind("py-", 0) == 0) {
    run_tool({"python3", "-c", kPython, label.substr(3), archive.string(), source.string()});
  } else if (label.rfind("7z-", 0) == 0) {
    auto staged = dir / "top" / "data";
    std::filesystem::create_directories(staged);
    write_file(staged / "big.bin", content);
    write_file(dir / "top" / "empty.txt", "");
    run_tool({"7z", "a", "-bd", "-tzip", "-mm=" + label.substr(3), archive.string(), "top"},
             dir.path());
  } else {
    // zstd and xz: a raw stream from the CLI, wrapped by our writer.
    auto packed = dir / "big.packed";
    if (label == "zstd") {
      run_tool({"zstd", "-q", "-19", "-f", source.string(), "-o", packed.string()});
    } else {
      run_tool({"xz", "-q", "-k", "-f", "-T1", source.string()});
      std::filesystem::rename(source.string() + ".xz", packed);
    }
    auto crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
    write_zip_file(archive, {{.name = "top/"},
                             {.name = "top/data/big.bin",
                              .data = read_file(packed),
                              .method = c.method,
                              .crc = crc,
                              .size = content.size()},
                             {.name = "top/empty.txt", .method = 0}});
  }
  return archive;
}

TEST_P(MethodRoundTrip, EveryEntryReadsBackFromFileAndMemory) {
  TempDir dir;
  const std::string content = mixed_content(700000, 7);
  auto path = build_archive(dir, GetParam(), content);
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string bytes = read_file(path);

  auto from_file = Archive::open_path(path);
  auto from_memory = Archive::open_memory(bytes);
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  ASSERT_TRUE(from_memory.ok()) << from_memory.error();
  for (Archive* archive : {&*from_file, &*from_memory}) {
    bool seen_big = false;
    for (std::size_t i = 0; i < archive->size(); ++i) {
      auto entry = archive->entry(i);
      ASSERT_TRUE(entry.ok()) << entry.error();
      auto data = read_entry(*entry);
      ASSERT_TRUE(data.ok()) << entry->name << ": " << data.error();
      if (entry->name == "top/data/big.bin") {
        seen_big = true;
        EXPECT_EQ(entry->method, GetParam().method);
        EXPECT_EQ(data->size(), content.size());
        EXPECT_TRUE(*data == content);
      } else {
        EXPECT_EQ(entry->is_directory, entry->name.back() == '/') << entry->name;
        EXPECT_EQ(*data, "");
      }
    }
    EXPECT_TRUE(seen_big);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, MethodRoundTrip,
                         ::testing::Values(MethodCase{"py-stored", 0}, MethodCase{"py-deflate", 8},
                                           MethodCase{"py-bzip2", 12}, MethodCase{"py-lzma", 14},
                                           MethodCase{"7z-Deflate64", 9},
                                           MethodCase{"7z-Deflate", 8}, MethodCase{"7z-BZip2", 12},
                                           MethodCase{"7z-LZMA", 14}, MethodCase{"zstd", 93},
                                           MethodCase{"xz", 95}),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (auto& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

std::string deflate_raw(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// The first error met while getting and reading every entry, or "" when none.
std::string first_error(std::string_view bytes) {
  auto archive = Archive::open_memory(bytes);
  if (!archive) return archive.error();
  for (std::size_t i = 0; i < archive->size(); ++i) {
    auto entry = archive->entry(i);
    if (!entry) return entry.error();
    auto data = read_entry(*entry);
    if (!data) return data.error();
  }
  return "";
}

TEST(ZipRefusals, GiveTheirExactTexts) {
  const std::string text = "conteudo de teste conteudo de teste";
  const std::string valid = make_zip({{.name = "a.txt", .data = text}});
  std::string damaged_deflate = deflate_raw(text);
  damaged_deflate[0] = static_cast<char>(0xFF);  // block type 3
  std::string truncated_deflate = deflate_raw(mixed_content(5000, 1)).substr(0, 100);

  struct Case {
    std::string label;
    std::string archive;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"encrypted", make_zip({{.name = "a", .data = "x", .flags = 1}}),
       "unsupported Zip archive: Password required to decrypt file"},
      {"aes", make_zip({{.name = "a", .data = "x", .method = 99}}),
       "unsupported Zip archive: Password required to decrypt file"},
      {"implode", make_zip({{.name = "a", .data = "x", .method = 6}}),
       "unsupported Zip archive: Compression method not supported"},
      {"html page", "<html><body>404 Not Found</body></html>",
       "invalid Zip archive: Could not find EOCD"},
      {"empty body", "", "invalid Zip archive: Could not find EOCD"},
      {"cut before the end record", valid.substr(0, valid.size() - 10),
       "invalid Zip archive: Could not find EOCD"},
      {"wrong crc", make_zip({{.name = "a", .data = text, .crc = 1234}}), "Invalid checksum"},
      {"less data than declared", make_zip({{.name = "a", .data = text, .size = 1u << 30}}),
       "invalid Zip archive: Entry data is smaller than its declared size"},
      {"more data than declared", make_zip({{.name = "a", .data = text, .size = 4}}),
       "invalid Zip archive: Entry data is larger than its declared size"},
      {"damaged deflate",
       make_zip({{.name = "a", .data = damaged_deflate, .method = 8, .size = text.size()}}),
       "invalid block type"},
      {"truncated deflate",
       make_zip({{.name = "a", .data = truncated_deflate, .method = 8, .size = 5000}}),
       "unexpected end of compressed data"},
      {"deflate64 garbage", make_zip({{.name = "a", .data = "\xff\xff", .method = 9, .size = 9}}),
       "invalid block type"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_error(c.archive), c.error) << c.label;
  }
  EXPECT_EQ(first_error(valid), "");
}

TEST(ZipRefusals, DamagedHeadersAndMissingIndex) {
  std::string archive = make_zip({{.name = "a.txt", .data = "abc"}});
  auto opened = Archive::open_memory(archive);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->entry(1).error(), "specified file not found in archive");

  std::string bad_local = archive;
  bad_local[0] = 'X';
  EXPECT_EQ(first_error(bad_local), "invalid Zip archive: Invalid local file header");

  std::string bad_central = archive;
  bad_central[archive.find("PK\1\2")] = 'X';
  EXPECT_EQ(first_error(bad_central), "invalid Zip archive: Invalid central directory file header");

  std::string huge = make_zip({{.name = "a.txt", .data = "abc"}});
  // Compressed size in the central directory far beyond the file.
  huge.replace(huge.find("PK\1\2") + 20, 4, std::string("\xff\xff\xff\x7f", 4));
  EXPECT_EQ(first_error(huge), "invalid Zip archive: Entry overlaps the central directory");

  auto missing = Archive::open_path("/nonexistent/vandel.zip");
  EXPECT_EQ(missing.error(), "i/o error: No such file or directory (os error 2)");
}

std::uint32_t get_le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
void set_le(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void add_le(std::string& bytes, std::size_t at, int width, std::uint32_t delta) {
  set_le(bytes, at, width, get_le(bytes, at, width) + delta);
}

// Entries that share bytes: the way a small archive expands one stream many times. The
// archive is refused before any entry can be read, or at the entry whose local header
// pushes its data into the next one.
TEST(ZipRefusals, OverlappingEntries) {
  // "a": local header at 0 (30 + 1 name + 11 data), "b" at 42, then the directory.
  const std::string two =
      make_zip({{.name = "a", .data = "first entry"}, {.name = "b", .data = "2"}});
  const std::size_t central_a = two.find("PK\1\2");
  const std::size_t central_b = two.find("PK\1\2", central_a + 1);
  const std::size_t end = two.rfind("PK\5\6");

  // A thousand records that all point at one local header.
  std::string bomb = two.substr(0, end);
  const std::string record = two.substr(central_a, central_b - central_a);
  for (int i = 0; i < 1000; ++i) bomb += record;
  bomb += two.substr(end);
  add_le(bomb, bomb.size() - 22 + 8, 2, 1000);
  add_le(bomb, bomb.size() - 22 + 10, 2, 1000);
  add_le(bomb, bomb.size() - 22 + 12, 4, static_cast<std::uint32_t>(1000 * record.size()));

  std::string into_next = two;
  add_le(into_next, central_a + 20, 4, 5);  // a's data now runs over b's header
  std::string into_directory = two;
  add_le(into_directory, central_b + 20, 4, 5);
  std::string long_local_header = two;
  set_le(long_local_header, 28, 2, 4);  // a's local extra field pushes its data into b

  struct Case {
    const char* label;
    std::string archive;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"shared local header", bomb, "invalid Zip archive: Entries overlap each other"},
      {"data over the next header", into_next, "invalid Zip archive: Entries overlap each other"},
      {"data over the directory", into_directory,
       "invalid Zip archive: Entry overlaps the central directory"},
      {"local header longer than its room", long_local_header,
       "invalid Zip archive: Entries overlap each other"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_error(c.archive), c.error) << c.label;
  EXPECT_FALSE(Archive::open_memory(bomb).ok()) << "refused as a whole";
  EXPECT_EQ(first_error(two), "");
}

TEST(ZipContainer, OnlyRegularFilesAreMarkedExecutable) {
  struct Case {
    std::uint32_t mode;
    bool executable;
  };
  const std::vector<Case> cases = {{0100755, true},  {0755, true},    {0100644, false},
                                   {0120777, false}, {040755, false}, {0, false}};
  for (const auto& c : cases) {
    const std::string archive = make_zip({{.name = "x", .data = "x", .unix_mode = c.mode}});
    auto opened = Archive::open_memory(archive);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->entry(0)->executable, c.executable) << std::oct << c.mode;
  }
}

TEST(ZipContainer, DescriptorsCommentsPrefixAndZip64Records) {
  const std::string a = "primeiro arquivo";
  const std::string b = mixed_content(100000, 3);
  for (bool zip64 : {false, true}) {
    std::string archive =
        make_zip({{.name = "a.txt", .data = a, .data_descriptor = true},
                  {.name = "b.bin",
                   .data = deflate_raw(b),
                   .method = 8,
                   .crc = static_cast<std::uint32_t>(
                       crc32_z(0, reinterpret_cast<const Bytef*>(b.data()), b.size())),
                   .size = b.size()}},
                 {.zip64 = zip64, .comment = std::string(65535, 'c'), .prefix = "MZ stub"});
    auto opened = Archive::open_memory(archive);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_EQ(opened->size(), 2u);
    EXPECT_EQ(*read_entry(*opened->entry(0)), a);
    EXPECT_TRUE(*read_entry(*opened->entry(1)) == b);
  }
}

TEST(ZipContainer, NamesDecodeAndDirectoriesNeedASlash) {
  std::string archive = make_zip({{.name = "caf\x82/"},
                                  {.name = "caf\xc3\xa9\\", .flags = 1u << 11},
                                  {.name = "bad\xff", .flags = 1u << 11},
                                  {.name = "\xe1\xa0\xb1"}});
  auto opened = Archive::open_memory(archive);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->entry(0)->name, "caf\xc3\xa9/");
  EXPECT_TRUE(opened->entry(0)->is_directory);
  EXPECT_EQ(opened->entry(1)->name, "caf\xc3\xa9\\");
  EXPECT_FALSE(opened->entry(1)->is_directory);
  EXPECT_EQ(opened->entry(2)->name, "bad\xef\xbf\xbd");
  EXPECT_EQ(opened->entry(3)->name, "\xc3\x9f\xc3\xa1\xe2\x96\x92");  // ß á ▒
}

TEST(ZipContainer, FileMayBeDeletedWhileOpen) {
  TempDir dir;
  write_file(dir / "a.zip", make_zip({{.name = "x", .data = "still here"}}));
  auto opened = Archive::open_path(dir / "a.zip");
  ASSERT_TRUE(opened.ok());
  std::filesystem::remove(dir / "a.zip");
  EXPECT_EQ(*read_entry(*opened->entry(0)), "still here");
}

TEST(ZipContainer, SparseZip64ArchiveBeyondFourGiB) {
  TempDir dir;
  const std::uint64_t hole = (4ull << 30) + 16;
  write_zip_file(
      dir / "big.zip",
      {{.name = "huge.bin", .crc = 0, .hole = hole}, {.name = "last.txt", .data = "fim"}},
      {.zip64 = true});
  auto opened = Archive::open_path(dir / "big.zip");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_EQ(opened->size(), 2u);
  auto huge = opened->entry(0);
  ASSERT_TRUE(huge.ok()) << huge.error();
  EXPECT_EQ(huge->size, hole);
  auto last = opened->entry(1);
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_GT(last->data_offset, hole);
  EXPECT_EQ(*read_entry(*last), "fim");
}

TEST(SafeNames, LeavingTheFolder) {
  struct Case {
    std::string name;
    bool leaves;
  };
  const std::vector<Case> cases = {
      {"../outside", true}, {"data/../x", true},   {"/x", true},       {"\\x", true},
      {"C:x", true},        {"c:\\x", true},       {"a\\..\\b", true}, {"..", true},
      {"a/..", true},       {"data/x.bmp", false}, {"a..b/c", false},  {"...", false},
      {"top/", false},      {"", false},           {"1:x", false},     {"a/.../b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zip::name_leaves_folder(c.name), c.leaves) << c.name;
#ifndef _WIN32
    EXPECT_EQ(zip::name_is_unsafe(c.name), c.leaves) << c.name;
#endif
  }
  // The system would cut the name at the NUL and write another file.
  EXPECT_TRUE(zip::name_is_unsafe(std::string("Vandel\0exe.txt", 14)));
  EXPECT_FALSE(zip::name_leaves_folder(std::string("Vandel\0exe.txt", 14)));
}

TEST(SafeNames, WhatWindowsWouldReadOtherwise) {
  struct Case {
    std::string name;
    bool unsafe;
  };
  const std::vector<Case> cases = {
      {"data\\x.bmp", true},  {"a:b", true},          {"data/C:x", true},    {"CON", true},
      {"data/nul.txt", true}, {"Aux", true},          {"com1.dat", true},    {"LPT9", true},
      {"con .txt", true},     {"a./b", true},         {"data/x ", true},     {"...", true},
      {"COM0", false},        {"CONSOLE.txt", false}, {"data/x.bmp", false}, {"a/./b", false},
      {"top/", false},        {"nulo.grf", false},    {"LPT10", false},      {".vandel", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zip::name_unsafe_on_windows(c.name), c.unsafe) << c.name;
#ifdef _WIN32
    EXPECT_EQ(zip::name_is_unsafe(c.name), c.unsafe || zip::name_leaves_folder(c.name)) << c.name;
#else
    EXPECT_EQ(zip::name_is_unsafe(c.name), zip::name_leaves_folder(c.name)) << c.name;
#endif
  }
}

}  // namespace
}  // namespace vandel::test
