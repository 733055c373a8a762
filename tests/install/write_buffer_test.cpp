#include "install/write_buffer.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace vandel {
namespace {

TEST(WriteBuffer, KeepsOrderAcrossSmallAndOversizedChunks) {
  test::TempDir dir;
  auto file = os::OutputFile::create(dir / "out");
  ASSERT_TRUE(file.ok()) << file.error();
  std::string expected;
  {
    WriteBuffer buffer(*file, 8);
    for (std::string chunk : {"abc", "defgh", "i", "0123456789ABCDEF", "jk", "12345678", "z"}) {
      ASSERT_TRUE(buffer.write(chunk).ok());
      expected += chunk;
    }
    // Only what fit after the last flush is still held.
    EXPECT_EQ(test::read_file(dir / "out"), expected.substr(0, expected.size() - 1));
    ASSERT_TRUE(buffer.flush().ok());
  }
  EXPECT_EQ(test::read_file(dir / "out"), expected);
}

TEST(OutputFile, AppendNeverCreatesAndErrorsCarryOsText) {
  test::TempDir dir;
  auto missing = os::OutputFile::open_append(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  test::write_file(dir / "partial", "head");
  auto append = os::OutputFile::open_append(dir / "partial");
  ASSERT_TRUE(append.ok());
  ASSERT_TRUE(append->write_all("tail").ok());
  ASSERT_TRUE(append->close().ok());
  EXPECT_EQ(test::read_file(dir / "partial"), "headtail");
  EXPECT_EQ(os::file_length(dir / "partial"), 8u);
}

}  // namespace
}  // namespace vandel
