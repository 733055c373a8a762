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
  for (Archive* archive : {&*from_file, &*from_memory}) {
    ASSERT_TRUE(from_file.ok()) << from_file.error();
    ASSERT_TRUE(from_memory.ok()) << from_memory.error();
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
  EXPECT_EQ(first_error(huge), "invalid Zip archive: Entry data lies outside the file");

  auto missing = Archive::open_path("/nonexistent/vandel.zip");
  EXPECT_EQ(missing.error(), "i/o error: No such file or directory (os error 2)");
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
  for (const auto& c : cases) EXPECT_EQ(zip::name_leaves_folder(c.name), c.leaves) << c.name;
}

}  // namespace
}  // namespace vandel::test
