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

TEST(WriteBuffer, AFailedFlushEmptiesTheBuffer) {
  // Every write to this device fails; retrying held bytes could duplicate them on a disk
  // that had written part of them, so a failed flush drops what it held.
  auto file = os::OutputFile::open_append("/dev/full");
  ASSERT_TRUE(file.ok()) << file.error();
  WriteBuffer buffer(*file, 8);
  ASSERT_TRUE(buffer.write("abcde").ok());
  EXPECT_EQ(buffer.flush().error(), "No space left on device (os error 28)");
  EXPECT_TRUE(buffer.flush().ok());  // nothing left to write
  // A chunk that does not fit makes a flush of what is held; it fails, and the chunk is
  // not taken either.
  ASSERT_TRUE(buffer.write("fgh").ok());
  EXPECT_EQ(buffer.write("ijklmn").error(), "No space left on device (os error 28)");
  EXPECT_TRUE(buffer.flush().ok());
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
