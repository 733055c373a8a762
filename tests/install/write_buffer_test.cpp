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
    // What fit after the last hand-over is still held; the rest is on disk, in order, or
    // being written.
    const std::string on_disk = test::read_file(dir / "out");
    EXPECT_LT(on_disk.size(), expected.size());
    EXPECT_EQ(on_disk, expected.substr(0, on_disk.size()));
    ASSERT_TRUE(buffer.flush().ok());
  }
  EXPECT_EQ(test::read_file(dir / "out"), expected);
}

TEST(WriteBuffer, AFailedWriteDropsWhatFollowsIt) {
  // Every write to this device fails; retrying held bytes could duplicate them on a disk
  // that had written part of them, and writing later bytes would leave a gap.
  auto file = os::OutputFile::open_append("/dev/full");
  ASSERT_TRUE(file.ok()) << file.error();
  WriteBuffer buffer(*file, 8);
  const std::string full = "No space left on device (os error 28)";
  ASSERT_TRUE(buffer.write("abcde").ok());
  EXPECT_EQ(buffer.flush().error(), full);
  EXPECT_TRUE(buffer.flush().ok());  // nothing left to write

  // A chunk that does not fit hands the held bytes to the writer; their failure comes out
  // of the flush that waits for them, and the chunk held since is dropped.
  ASSERT_TRUE(buffer.write("fgh").ok());
  ASSERT_TRUE(buffer.write("ijklmn").ok());
  EXPECT_EQ(buffer.flush().error(), full);
  EXPECT_TRUE(buffer.flush().ok());

  // Or out of the next hand-over, which takes neither what is held nor its own chunk.
  ASSERT_TRUE(buffer.write("abcdefgh").ok());
  ASSERT_TRUE(buffer.write("i").ok());
  EXPECT_EQ(buffer.write("jklmnopqr").error(), full);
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
