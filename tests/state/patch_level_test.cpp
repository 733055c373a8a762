/*
 * Checks how the client's patch level is read from and written to version.txt in the client
 * folder. Reading tolerates surrounding white space, a plus sign and leading zeros, and reads 0
 * for anything else: empty or blank text, inner spaces, hex, trailing letters, values above the
 * 32-bit range, a byte order mark, bad UTF-8 and digits outside ASCII. Writing replaces the whole
 * file with bare decimal digits and never reports a failure, whether version.txt is a link or a
 * folder or the client folder is missing.
 */
#include "state/patch_level.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.hpp"

namespace vandel {
namespace {

// One table row: the test-name suffix, the exact bytes put in version.txt, and the level expected
// back.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::uint32_t expected;
};

// Each row becomes its own test, named by the lambda at the end of the instantiation.
class ReadPatchLevel : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPatchLevel, ReadsLeniently) {
  test::TempDir dir;
  test::write_file(dir / "version.txt", GetParam().bytes);
  Config config{.client_dir = dir.path()};
  EXPECT_EQ(read_patch_level(config), GetParam().expected);
}

// The white-space rows show that the kinds of space named in them are trimmed around the digits
// like ASCII space, while the zero-width row shows that any other character fails the whole read.
// "max" is the largest 32-bit value, and one more ("overflow") reads 0 rather than wrapping.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPatchLevel,
    ::testing::Values(
        ReadCase{"crlf", "42\r\n", 42}, ReadCase{"spaces", "  7  ", 7}, ReadCase{"plus", "+7", 7},
        ReadCase{"leading_zeros", "007", 7}, ReadCase{"minus_zero", "-0", 0},
        ReadCase{"lone_plus", "+", 0}, ReadCase{"empty", "", 0},
        ReadCase{"white_only", " \t\r\n ", 0}, ReadCase{"inner_space", "1 2", 0},
        ReadCase{"hex", "0x10", 0}, ReadCase{"trailing_letter", "7a", 0},
        ReadCase{"max", "4294967295", 4294967295u}, ReadCase{"overflow", "4294967296", 0},
        ReadCase{"huge", "99999999999999999999999", 0},
        ReadCase{"bom",
                 "\xEF\xBB\xBF"
                 "5",
                 0},
        ReadCase{"invalid_utf8", "5\xFF", 0}, ReadCase{"overlong_utf8", "\xC0\xB5", 0},
        ReadCase{"nbsp_and_ideographic_space",
                 "\xC2\xA0"
                 "9\xE3\x80\x80",
                 9},
        ReadCase{"nel_and_line_separator",
                 "\xC2\x85"
                 "12\xE2\x80\xA8",
                 12},
        ReadCase{"en_quad_to_hair_space",
                 "\xE2\x80\x80"
                 "3\xE2\x80\x8A",
                 3},
        ReadCase{"zero_width_space_is_not_white",
                 "\xE2\x80\x8B"
                 "3",
                 0},
        ReadCase{"fullwidth_digit", "\xEF\xBC\x93", 0}, ReadCase{"double_plus", "++1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder named version.txt reads like a missing file: 0, with no error.
TEST(ReadPatchLevelFile, MissingFileOrFolderReadsZero) {
  test::TempDir dir;
  EXPECT_EQ(read_patch_level(Config{.client_dir = dir.path()}), 0u);
  std::filesystem::create_directory(dir / "version.txt");
  EXPECT_EQ(read_patch_level(Config{.client_dir = dir.path()}), 0u);
}

// The 25-byte starting content is longer than any value written, so each check shows the file is
// cut to the digits. For example, writing 0 leaves exactly "0" and not "023456789 and a long
// tail".
TEST(WritePatchLevel, WritesBareDigitsAndTruncates) {
  test::TempDir dir;
  Config config{.client_dir = dir.path()};
  test::write_file(dir / "version.txt", "123456789 and a long tail");
  write_patch_level(config, 0);
  EXPECT_EQ(test::read_file(dir / "version.txt"), "0");
  write_patch_level(config, 4294967295u);
  EXPECT_EQ(test::read_file(dir / "version.txt"), "4294967295");
  write_patch_level(config, 42);
  EXPECT_EQ(test::read_file(dir / "version.txt"), "42");
  EXPECT_EQ(read_patch_level(config), 42u);
}

// A link in place of version.txt is never written through: the write fails (for root
// too) and is dropped, and the file it points at keeps its value.
TEST(WritePatchLevel, FailureIsIgnoredAndNothingIsWrittenThroughALink) {
  test::TempDir dir;
  test::write_file(dir / "decoy" / "level", "5");
  std::filesystem::create_directory(dir / "client");
  std::filesystem::create_symlink(dir / "decoy" / "level", dir / "client" / "version.txt");
  Config config{.client_dir = dir / "client"};
  // The write must not follow the link, so the decoy keeps "5".
  write_patch_level(config, 9);
  EXPECT_EQ(test::read_file(dir / "decoy" / "level"), "5");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "client" / "version.txt"));
  // Reading does follow the link, so the level still comes back as 5 from the decoy.
  EXPECT_EQ(read_patch_level(config), 5u);

  // A folder in its place: nothing to read, nothing written, no failure reported.
  Config folder_config{.client_dir = dir / "decoy"};
  std::filesystem::create_directory(dir / "decoy" / "version.txt");
  // folder_config points at the decoy folder, where version.txt is now a directory, so the write
  // can only fail quietly.
  write_patch_level(folder_config, 9);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "decoy" / "version.txt"));
  // No client folder at all.
  write_patch_level(Config{.client_dir = dir / "missing"}, 9);
  // The write does not create a missing client folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace vandel
