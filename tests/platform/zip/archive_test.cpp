/*
 * Tests zip::Archive end to end. Archives built by python3's zipfile and 7z, and raw zstd and xz
 * streams wrapped by the test writer, must read back byte for byte both from a path and from
 * memory. Hand-built damaged archives must fail with exact error texts. first_error walks open,
 * entry and read_entry in that order, so each case reports the first stage that refuses it.
 * Little-endian patch helpers and a deflate bit writer build the smallest input that reaches each
 * refusal. Later tests cover executable bits, name decoding, files cut or removed while open,
 * sparse ZIP64 archives past 4 GiB, and the name safety checks.
 */
#include "platform/zip/archive.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/zip/entry_name.hpp"
#include "temp_dir.hpp"
#include "zip_fixtures.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

using zip::Archive;

// argv[1] names the method, argv[2] is the archive and argv[3] the source file. The three entries
// match the layout the other tools are given.
const std::string kPython = R"(
import sys, zipfile
method = {'stored': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED,
          'bzip2': zipfile.ZIP_BZIP2, 'lzma': zipfile.ZIP_LZMA}[sys.argv[1]]
with zipfile.ZipFile(sys.argv[2], 'w', compression=method) as z:
    z.writestr('top/', b'')
    z.write(sys.argv[3], 'top/data/big.bin')
    z.writestr('top/empty.txt', b'')
)";

// label selects the tool and its option; method is the number the big entry must report once read
// back.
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
  // rfind(prefix, 0) == 0 is a starts-with test. substr(3) strips "py-", so "py-deflate" passes
  // "deflate" to the script's table.
  if (label.rfind("py-", 0) == 0) {
    run_tool({"python3", "-c", kPython, label.substr(3), archive.string(), source.string()});
  } else if (label.rfind("7z-", 0) == 0) {
    // 7z stores paths relative to its working folder, so the tree is staged under dir and "top" is
    // passed with dir as the working folder, which yields top/data/big.bin.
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
      // -k keeps the source, and xz writes its output beside it with ".xz" appended; the rename
      // gives it the same name as the zstd branch.
      run_tool({"xz", "-q", "-k", "-f", "-T1", source.string()});
      std::filesystem::rename(source.string() + ".xz", packed);
    }
    // A raw stream carries neither the Zip CRC nor the sizes, so the CRC and size of the
    // uncompressed content are filled in by hand, under the method number of the case.
    const auto crc = crc32_of(content);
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
  // 700000 bytes from seed 7, large enough to span many decoder buffers.
  const std::string content = mixed_content(700000, 7);
  auto path = build_archive(dir, GetParam(), content);
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::string bytes = read_file(path);

  auto from_file = Archive::open_path(path);
  auto from_memory = Archive::open_memory(bytes);
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  ASSERT_TRUE(from_memory.ok()) << from_memory.error();
  // Both openers go through the same checks, so a difference between file and memory reading shows
  // up as a failure here.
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
        // The other two entries are the folder and the empty file: the directory flag must follow
        // the trailing slash, and both read as empty.
        EXPECT_EQ(entry->is_directory, entry->name.back() == '/') << entry->name;
        EXPECT_EQ(*data, "");
      }
    }
    EXPECT_TRUE(seen_big);
  }
}

// Test names allow only letters, digits and underscores, so the generator turns "py-stored" into
// "py_stored".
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

// The first error met while getting and reading every entry, or "" when none.
std::string first_error(std::string_view bytes) {
  // The stages run in order and stop at the first failure; an archive whose every entry opens and
  // reads gives "".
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
  // Only the first 100 bytes of a 5000-byte stream are kept, while 5000 is declared, so the
  // decoder runs out of input.
  std::string truncated_deflate = deflate_raw(mixed_content(5000, 1)).substr(0, 100);

  struct Case {
    std::string label;
    std::string archive;
    std::string error;
  };
  // Each make_zip field overrides what the writer would put in the headers, e.g. flags 1 sets the
  // encryption bit and size replaces the declared size (1 << 30 against 35 real bytes).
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
  // The undamaged archive is the control: it must read with no error at all.
  EXPECT_EQ(first_error(valid), "");
}

TEST(ZipRefusals, DamagedHeadersAndMissingIndex) {
  std::string archive = make_zip({{.name = "a.txt", .data = "abc"}});
  auto opened = Archive::open_memory(archive);
  ASSERT_TRUE(opened.ok());
  // The archive has one entry, so index 1 is past the end.
  EXPECT_EQ(opened->entry(1).error(), "specified file not found in archive");

  std::string bad_local = archive;
  // With no prefix the archive starts with the first local header, so changing byte 0 breaks that
  // header's signature.
  bad_local[0] = 'X';
  EXPECT_EQ(first_error(bad_local), "invalid Zip archive: Invalid local file header");

  std::string bad_central = archive;
  // The first occurrence of the central record signature belongs to the only entry; changing one
  // byte breaks it.
  bad_central[archive.find("PK\1\2")] = 'X';
  EXPECT_EQ(first_error(bad_central), "invalid Zip archive: Invalid central directory file header");

  std::string huge = make_zip({{.name = "a.txt", .data = "abc"}});
  // Compressed size in the central directory far beyond the file.
  huge.replace(huge.find("PK\1\2") + 20, 4, std::string("\xff\xff\xff\x7f", 4));
  EXPECT_EQ(first_error(huge), "invalid Zip archive: Entry overlaps the central directory");

  auto missing = Archive::open_path("/nonexistent/vandel.zip");
  // A missing path gives the system's errno text, wrapped as an i/o error.
  EXPECT_EQ(missing.error(), "i/o error: No such file or directory (os error 2)");
}

// Reads width bytes starting at at, with the most significant byte last: bytes 0x34 0x12 with
// width 2 give 0x1234.
std::uint32_t get_le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
void set_le(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
  // Writes the low byte first and drops bits above width: 0x12345 with width 2 becomes 0x45 0x23.
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void add_le(std::string& bytes, std::size_t at, int width, std::uint32_t delta) {
  // The sum wraps in 32 bits and set_le keeps only width bytes of it.
  set_le(bytes, at, width, get_le(bytes, at, width) + delta);
}

// Entries that share bytes: the way a small archive expands one stream many times. The
// archive is refused before any entry can be read, or at the entry whose local header
// pushes its data into the next one.
TEST(ZipRefusals, OverlappingEntries) {
  // "a": local header at 0 (30 + 1 name + 11 data), "b" at 42, then the directory.
  const std::string two =
      make_zip({{.name = "a", .data = "first entry"}, {.name = "b", .data = "2"}});
  // central_a and central_b are the records for "a" and "b"; end is the end record, searched from
  // the back.
  const std::size_t central_a = two.find("PK\1\2");
  const std::size_t central_b = two.find("PK\1\2", central_a + 1);
  const std::size_t end = two.rfind("PK\5\6");

  // A thousand records that all point at one local header.
  std::string bomb = two.substr(0, end);
  const std::string record = two.substr(central_a, central_b - central_a);
  for (int i = 0; i < 1000; ++i) bomb += record;
  bomb += two.substr(end);
  // The end record with no comment is 22 bytes. Offsets 8 and 10 hold the entry counts and 12 the
  // directory size, so the counts go from 2 to 1002 and the size grows by the 1000 added records.
  add_le(bomb, bomb.size() - 22 + 8, 2, 1000);
  add_le(bomb, bomb.size() - 22 + 10, 2, 1000);
  add_le(bomb, bomb.size() - 22 + 12, 4, static_cast<std::uint32_t>(1000 * record.size()));

  std::string into_next = two;
  // a's data starts at 31 and is 11 bytes long; declaring 16 ends it at 47, five bytes into b's
  // header at 42.
  add_le(into_next, central_a + 20, 4, 5);  // a's data now runs over b's header
  std::string into_directory = two;
  add_le(into_directory, central_b + 20, 4, 5);
  std::string long_local_header = two;
  // With 4 bytes of extra field, a's data starts at 35 instead of 31 and ends at 46, past b's
  // header at 42.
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
  // The bomb must fail at open, before any entry is asked for, not only when it is read.
  EXPECT_FALSE(Archive::open_memory(bomb).ok()) << "refused as a whole";
  // The untouched two-entry archive must read cleanly, so each refusal above comes from its patch
  // alone.
  EXPECT_EQ(first_error(two), "");
}

// Deflate's bit order: fields least significant bit first, Huffman codes most
// significant bit first.
class BitWriter {
 public:
  // Fields go least significant bit first: bits(2, 2) pushes 0 and then 1.
  BitWriter& bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) push((value >> i) & 1u);
    return *this;
  }
  // Huffman codes go most significant bit first: code(1, 7) pushes six zeros and then a 1.
  BitWriter& code(std::uint32_t value, int length) {
    for (int i = length; i-- > 0;) push((value >> i) & 1u);
    return *this;
  }
  // The stream, with zero bytes after it so no case runs out of input.
  std::string done() const { return bytes_ + std::string(8, '\0'); }

 private:
  // A new zero byte is started every 8 bits, and each bit is ORed into position used_ % 8; pushing
  // 1, 0, 1 gives the byte 5.
  void push(std::uint32_t bit) {
    if (used_ % 8 == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | (bit << (used_ % 8)));
    ++used_;
  }
  std::string bytes_;
  unsigned used_ = 0;
};

// A dynamic block's header (last block) with `code_lengths` given in the stored order
// 16, 17, 18, 0, 8, ...
BitWriter dynamic_block(unsigned literals, unsigned distances,
                        const std::vector<std::uint32_t>& code_lengths) {
  BitWriter w;
  // The header holds BFINAL 1, BTYPE 2 (dynamic), then HLIT as literals - 257 and HDIST as
  // distances - 1, so 257 literals give 0.
  w.bits(1, 1).bits(2, 2).bits(literals - 257, 5).bits(distances - 1, 5);
  // HCLEN is the count of code lengths minus 4, and each length then takes 3 bits.
  w.bits(static_cast<std::uint32_t>(code_lengths.size()) - 4, 4);
  for (auto length : code_lengths) w.bits(length, 3);
  return w;
}

// An XZ stream header with the given stream flags and their correct CRC.
std::string xz_header(std::uint8_t flag0, std::uint8_t flag1) {
  // Six fixed leading bytes, then the two flag bytes, then four bytes that set_le fills with the
  // CRC32 of just the flags, at offsets 8 to 11.
  const std::string flags{static_cast<char>(flag0), static_cast<char>(flag1)};
  std::string header = std::string(
                           "\xFD"
                           "7zXZ\0",
                           6) +
                       flags + std::string(4, '\0');
  set_le(header, 8, 4, crc32_of(flags));
  return header;
}

// Every refusal not shown above, each by the smallest archive that meets it.
TEST(ZipRefusals, DecoderAndStructureTexts) {
  // Builds a single entry "a" with the given raw data and method, declaring 64 bytes unless told
  // otherwise.
  const auto entry = [](std::string data, std::uint16_t method, std::uint64_t size = 64) {
    return make_zip({{.name = "a", .data = std::move(data), .method = method, .size = size}});
  };
  const std::string plain = make_zip({{.name = "a.txt", .data = "abc"}});
  // Copies the one-entry archive and overwrites a field at an offset from the first match of
  // signature.
  const auto patched = [&](std::string_view signature, std::size_t at, int width,
                           std::uint32_t value) {
    std::string bytes = plain;
    set_le(bytes, bytes.find(signature) + at, width, value);
    return bytes;
  };
  std::string bad_zip64_record = make_zip({{.name = "a", .data = "abc"}}, {.zip64 = true});
  // Changes one byte of the ZIP64 end record's signature so that record no longer matches.
  bad_zip64_record[bad_zip64_record.find("PK\6\6") + 3] = 'X';

  // Deflate64 (method 9), a last block each. Fixed codes: 257 is 0000001 (length 3),
  // 286 is 11000110; distance code 0 is 00000 (distance 1).
  const std::string too_far = BitWriter().bits(1, 1).bits(1, 2).code(1, 7).code(0, 5).done();
  // Symbol 286 has a fixed code but no meaning as a length.
  const std::string symbol_286 = BitWriter().bits(1, 1).bits(1, 2).code(0xC6, 8).done();
  // Four code-length codes of one bit each over-subscribe the code.
  const std::string oversubscribed = dynamic_block(257, 1, {1, 1, 1, 1}).done();
  // Codes 16 ('1') and 0 ('0'): a repeat of the previous length with none before it.
  const std::string repeat_first = dynamic_block(257, 1, {1, 0, 0, 1}).code(1, 1).done();
  // Codes 18 ('1') and 0 ('0'): every length zero, end-of-block (256) included.
  const std::string no_end_code =
      dynamic_block(257, 1, {0, 0, 1, 1}).code(1, 1).bits(127, 7).code(1, 1).bits(109, 7).done();
  // Codes 18 ('0'), 0 ('10') and 1 ('11'): literal 0 and end-of-block of length 1, then
  // three distance codes of length 1.
  BitWriter bad_distances =
      dynamic_block(257, 3, {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  // '11' gives literal 0 length 1. Then code 18 zeroes 138 and 117 lengths (literals 1 to 255),
  // and the four '11' that follow set 256 and three distances to length 1: 1 + 138 + 117 + 4 = 260
  // = 257 + 3 lengths.
  bad_distances.code(3, 2).code(0, 1).bits(127, 7).code(0, 1).bits(106, 7);
  for (int i = 0; i < 4; ++i) bad_distances.code(3, 2);

  // LZMA (method 14): version 9.20, 5 property bytes (lc 3, lp 0, pb 2), dictionary.
  const std::string lzma_head = std::string("\x09\x14\x05\x00\x5D", 5);

  struct Case {
    std::string label;
    std::string archive;
    std::string error;
  };
  // Cases run through entry, method and declared size; a failure in the decoder surfaces from
  // read_entry with the decoder's own text.
  const std::vector<Case> cases = {
      {"second disk", patched("PK\5\6", 4, 2, 1),
       "unsupported Zip archive: Support for multi-disk files is not implemented"},
      {"directory larger than the file", patched("PK\5\6", 12, 4, 0x7FFFFFFF),
       "invalid Zip archive: Central directory lies outside the file"},
      {"broken ZIP64 end record", bad_zip64_record,
       "invalid Zip archive: Invalid ZIP64 end of central directory record"},
      {"ZIP64 size without its extra field", patched("PK\1\2", 20, 4, 0xFFFFFFFF),
       "invalid Zip archive: ZIP64 extra field is missing a value"},
      {"local extra field past the end", patched("PK\3\4", 28, 2, 0xFFFF),
       "invalid Zip archive: Entry data lies outside the file"},

      {"deflate64 stored lengths", entry(std::string("\x01\x01\x00\x00\x00", 5), 9),
       "invalid stored block lengths"},
      {"deflate64 code lengths", entry(oversubscribed, 9), "invalid code lengths set"},
      {"deflate64 repeat first", entry(repeat_first, 9), "invalid bit length repeat"},
      {"deflate64 no end-of-block", entry(no_end_code, 9), "invalid literal/lengths set"},
      {"deflate64 distances", entry(bad_distances.done(), 9), "invalid distances set"},
      {"deflate64 symbol 286", entry(symbol_286, 9), "invalid literal/length or distance code"},
      {"deflate64 too far back", entry(too_far, 9), "invalid distance too far back"},

      {"bzip2 magic", entry("XYZW0000", 12), "invalid bzip2 header"},
      {"bzip2 block", entry(std::string("BZh9") + std::string(12, '\0'), 12), "invalid bzip2 data"},
      {"lzma header cut", entry(lzma_head.substr(0, 3), 14),
       "invalid Zip archive: Invalid LZMA header"},
      {"lzma properties size", entry(std::string("\x09\x14\x06\x00\x5D\0\0\1\0\0", 10), 14),
       "invalid Zip archive: Invalid LZMA header"},
      {"lzma dictionary", entry(lzma_head + "\xFF\xFF\xFF\xFF", 14, 1ull << 31),
       "LZMA dictionary too large"},
      {"lzma data", entry(lzma_head + std::string("\0\0\1\0", 4) + std::string(16, '\xFF'), 14),
       "corrupt LZMA data"},
      {"xz magic", entry("not an xz stream", 95), "unrecognised XZ format"},
      {"xz header crc",
       entry(std::string("\xFD"
                         "7zXZ\0\0\1\0\0\0\0",
                         12),
             95),
       "corrupt LZMA data"},
      {"xz reserved flags", entry(xz_header(1, 0), 95), "unsupported LZMA options"},
      {"zstd", entry("not a zstd frame", 93), "Unknown frame descriptor"},
  };
  // Each case is matched against the first error met by open, entry or read, and labelled on
  // failure.
  for (const auto& c : cases) {
    EXPECT_EQ(first_error(c.archive), c.error) << c.label;
  }
}

// The file changed under an open archive: an i/o error, not a decoder's complaint.
TEST(ZipRefusals, FileCutAfterOpening) {
  TempDir dir;
  // 5000 stored bytes, so the entry's data runs well past the first 100 bytes.
  write_file(dir / "a.zip", make_zip({{.name = "x", .data = std::string(5000, 'x')}}));
  auto opened = Archive::open_path(dir / "a.zip");
  ASSERT_TRUE(opened.ok()) << opened.error();
  // The cut comes after open, so entry(0) still succeeds from the directory read at open; only
  // reading the data then meets the short file.
  std::filesystem::resize_file(dir / "a.zip", 100);
  auto entry = opened->entry(0);
  ASSERT_TRUE(entry.ok()) << entry.error();
  auto data = read_entry(*entry);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error(), "i/o error: unexpected end of file");
}

TEST(ZipContainer, OnlyRegularFilesAreMarkedExecutable) {
  struct Case {
    std::uint32_t mode;
    bool executable;
  };
  // 0755 with no file-type bits counts as a regular file, while a symlink (0120777), a folder
  // (040755) and mode 0 are never executable.
  const std::vector<Case> cases = {{0100755, true},  {0755, true},    {0100644, false},
                                   {0120777, false}, {040755, false}, {0, false}};
  for (const auto& c : cases) {
    const std::string archive = make_zip({{.name = "x", .data = "x", .unix_mode = c.mode}});
    auto opened = Archive::open_memory(archive);
    ASSERT_TRUE(opened.ok());
    // std::oct prints the failing mode in octal, as written in the cases.
    EXPECT_EQ(opened->entry(0)->executable, c.executable) << std::oct << c.mode;
  }
}

TEST(ZipContainer, DescriptorsCommentsPrefixAndZip64Records) {
  const std::string a = "primeiro arquivo";
  const std::string b = mixed_content(100000, 3);
  for (bool zip64 : {false, true}) {
    // Runs once without and once with ZIP64 records, with a maximum-length comment and bytes
    // placed before the archive, which offsets must allow for.
    std::string archive =
        make_zip({{.name = "a.txt", .data = a, .data_descriptor = true}, deflated("b.bin", b)},
                 {.zip64 = zip64, .comment = std::string(65535, 'c'), .prefix = "MZ stub"});
    auto opened = Archive::open_memory(archive);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_EQ(opened->size(), 2u);
    // Entry 0 stores its sizes and CRC in a data descriptor after its data rather than in the
    // local header.
    EXPECT_EQ(*read_entry(*opened->entry(0)), a);
    EXPECT_TRUE(*read_entry(*opened->entry(1)) == b);
  }
}

TEST(ZipContainer, NamesDecodeAndDirectoriesNeedASlash) {
  // Bit 11 marks a name as UTF-8; names without it are read in a legacy code page and converted to
  // UTF-8.
  std::string archive = make_zip({{.name = "caf\x82/"},
                                  {.name = "caf\xc3\xa9\\", .flags = 1u << 11},
                                  {.name = "bad\xff", .flags = 1u << 11},
                                  {.name = "\xe1\xa0\xb1"}});
  auto opened = Archive::open_memory(archive);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->entry(0)->name, "caf\xc3\xa9/");
  EXPECT_TRUE(opened->entry(0)->is_directory);
  // A trailing backslash does not mark a folder; only '/' does.
  EXPECT_EQ(opened->entry(1)->name, "caf\xc3\xa9\\");
  EXPECT_FALSE(opened->entry(1)->is_directory);
  // Invalid UTF-8 under bit 11 becomes the replacement character U+FFFD.
  EXPECT_EQ(opened->entry(2)->name, "bad\xef\xbf\xbd");
  EXPECT_EQ(opened->entry(3)->name, "\xc3\x9f\xc3\xa1\xe2\x96\x92");  // ß á ▒
}

TEST(ZipContainer, FileMayBeDeletedWhileOpen) {
  TempDir dir;
  write_file(dir / "a.zip", make_zip({{.name = "x", .data = "still here"}}));
  auto opened = Archive::open_path(dir / "a.zip");
  ASSERT_TRUE(opened.ok());
  // The read after removal must still succeed through the file the archive opened.
  std::filesystem::remove(dir / "a.zip");
  EXPECT_EQ(*read_entry(*opened->entry(0)), "still here");
}

TEST(ZipContainer, SparseZip64ArchiveBeyondFourGiB) {
  TempDir dir;
  // 4 GiB plus 16 bytes, written as a hole so the file takes little disk space.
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
  // last's data offset is past 4 GiB, so it can only come from a ZIP64 value.
  EXPECT_GT(last->data_offset, hole);
  EXPECT_EQ(*read_entry(*last), "fim");
}

TEST(SafeNames, LeavingTheFolder) {
  struct Case {
    std::string name;
    bool leaves;
  };
  // Parent steps, absolute paths and drive prefixes leave; "a..b/c", "...", "" and "1:x" do not,
  // since only a letter makes a drive.
  const std::vector<Case> cases = {
      {"../outside", true}, {"data/../x", true},   {"/x", true},       {"\\x", true},
      {"C:x", true},        {"c:\\x", true},       {"a\\..\\b", true}, {"..", true},
      {"a/..", true},       {"data/x.bmp", false}, {"a..b/c", false},  {"...", false},
      {"top/", false},      {"", false},           {"1:x", false},     {"a/.../b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zip::name_leaves_folder(c.name), c.leaves) << c.name;
#ifndef _WIN32
    // Off Windows, name_is_unsafe must agree with name_leaves_folder for each of these names.
    EXPECT_EQ(zip::name_is_unsafe(c.name), c.leaves) << c.name;
#endif
  }
  // The system would cut the name at the NUL and write another file.
  EXPECT_TRUE(zip::name_is_unsafe(std::string("Vandel\0exe.txt", 14)));
  // A NUL inside the name does not climb out of the folder, but it is still unsafe.
  EXPECT_FALSE(zip::name_leaves_folder(std::string("Vandel\0exe.txt", 14)));
}

TEST(SafeNames, WhatWindowsWouldReadOtherwise) {
  struct Case {
    std::string name;
    bool unsafe;
  };
  // Backslashes, colons, reserved device names (with an extension, or with a space before it) and
  // a trailing dot or space are unsafe; COM0, LPT10 and CONSOLE are not reserved names.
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
    // On Windows, a name is unsafe when it is unsafe for Windows or when it leaves the folder.
    EXPECT_EQ(zip::name_is_unsafe(c.name), c.unsafe || zip::name_leaves_folder(c.name)) << c.name;
#else
    EXPECT_EQ(zip::name_is_unsafe(c.name), zip::name_leaves_folder(c.name)) << c.name;
#endif
  }
}

}  // namespace
}  // namespace vandel::test
