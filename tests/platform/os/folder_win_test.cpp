// The client folder's Windows backend, on a real file system under the test's temp folder.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/folder.hpp"
#include "platform/os/os_error.hpp"
#include "temp_dir.hpp"
#include "tree_snapshot.hpp"

namespace vandel::os {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Turns a result into "ok" or its error text, for one-line comparison.
template <typename T>
std::string error_of(const Result<T>& result) {
  return result ? "ok" : result.error();
}

// Expected texts are built with os_error_text from the code, so the checks do not depend on the
// system's wording.
std::string text_of(DWORD code) {
  return os_error_text(static_cast<int>(code));
}

// Opens a root folder and records any failure with its error text.
Folder open_root(const fs::path& path) {
  auto opened = Folder::open(path);
  EXPECT_TRUE(opened.ok()) << opened.error();
  return std::move(opened).value();
}

// The reparse buffer's tag, data length and reserved fields.
constexpr std::size_t kReparseHeader = 8;

// A junction (mount point) as mklink /J makes it: needs no privilege.
bool make_junction(const fs::path& link, const fs::path& target) {
  // The junction starts as an empty directory, and the reparse point is then set on it.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory, and FILE_FLAG_OPEN_REPARSE_POINT
  // opens the point itself rather than what it names.
  HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  // The layout is the header, then four USHORT fields (8 bytes), then both names, each followed by
  // a wide NUL, hence the +2. The vector zero-fills the terminators and the reserved field.
  std::vector<std::uint8_t> buffer(kReparseHeader + 8 +
                                   (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  auto* header = reinterpret_cast<DWORD*>(buffer.data());
  header[0] = IO_REPARSE_TAG_MOUNT_POINT;
  auto* words = reinterpret_cast<USHORT*>(buffer.data() + 4);
  // ReparseDataLength counts everything after the header.
  words[0] = static_cast<USHORT>(buffer.size() - kReparseHeader);
  auto* mount = reinterpret_cast<USHORT*>(buffer.data() + kReparseHeader);
  // The substitute name sits at offset 0 and its length is given in bytes. The print name starts
  // after the substitute and its terminator, so a 10-character substitute puts it at offset 22.
  mount[0] = 0;
  mount[1] = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  mount[2] = static_cast<USHORT>(mount[1] + sizeof(wchar_t));
  mount[3] = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  auto* path = reinterpret_cast<wchar_t*>(mount + 4);
  std::copy(substitute.begin(), substitute.end(), path);
  std::copy(print.begin(), print.end(), path + substitute.size() + 1);
  DWORD returned = 0;
  const bool made =
      ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
  ::CloseHandle(handle);
  // On failure the empty directory is removed, so no plain folder is left where the link should
  // be.
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

bool make_file_link(const fs::path& link, const fs::path& target) {
  // The unprivileged flag lets creation succeed where the system allows it without elevation; a
  // false return only skips the file-link checks below.
  return ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

// Windows refuses a link with "stopped on a symbolic link". Wine cannot make reparse
// points (neither symbolic links nor junctions), so there the test is skipped.
TEST(FolderLinksWin, JunctionsAndSymbolicLinksAreRefused) {
  test::TempDir dir;
  const fs::path client = dir / "client";
  const fs::path decoy = dir / "decoy";
  write_file(decoy / "f", "decoy file");
  fs::create_directories(client / "real");
  if (!make_junction(client / "dirlink", decoy)) {
    GTEST_SKIP() << "this system makes no junctions: " << text_of(::GetLastError());
  }
  // Optional: if no file link can be made, only the junction is tested.
  const bool file_link = make_file_link(client / "filelink", decoy / "f");
  const auto before = test::snapshot(decoy);
  const Folder folder = open_root(client);
  const std::string refused = text_of(681);  // ERROR_STOPPED_ON_SYMLINK
  EXPECT_EQ(error_of(folder.open_folder("dirlink", false)), refused);
  EXPECT_EQ(error_of(folder.open_folder("dirlink/n", true)), refused);
  // entry_info reports the junction as a link, not as a folder.
  EXPECT_EQ(folder.entry_info("dirlink")->kind, EntryKind::link);
  if (file_link) {
    EXPECT_EQ(error_of(folder.create_file("filelink")), refused);
    EXPECT_EQ(error_of(folder.open_read("filelink")), refused);
    EXPECT_EQ(error_of(folder.stage_file("filelink", false)), refused);
  }
  EXPECT_TRUE(folder.remove("dirlink")) << "the junction itself goes";
  // Removing the junction leaves the decoy's contents untouched.
  EXPECT_EQ(test::snapshot(decoy), before);
}

TEST(FolderWin, NamesArePathsBelowTheFolderOnly) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  auto made = root.open_folder("a//./b/c", true);
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_TRUE(made->create_file("f"));
  EXPECT_TRUE(fs::exists(dir / "a/b/c/f"));
  EXPECT_EQ(error_of(root.open_folder("a/x", false)), text_of(ERROR_FILE_NOT_FOUND));
  bool created = false;
  ASSERT_TRUE(root.make_folder("n", created));
  EXPECT_TRUE(created);
  // Names that differ only in case name the same folder here, so "N" finds the "n" just made.
  ASSERT_TRUE(root.make_folder("N", created));
  EXPECT_FALSE(created);
  write_file(dir / "a/file", "");
  EXPECT_EQ(error_of(root.open_folder("a/file/below", true)), text_of(ERROR_DIRECTORY));
  EXPECT_EQ(error_of(made->make_folder("..", created)), text_of(ERROR_INVALID_NAME));
  // A backslash, a drive or a stream would make Windows read another path.
  for (const char* bad : {"a/../b", "..", "a\\b", "C:", "a:b"}) {
    EXPECT_EQ(error_of(root.open_folder(bad, true)), text_of(ERROR_INVALID_NAME)) << bad;
  }
  for (const char* bad : {"", ".", "..", "a/f", "a\\f", "f:stream"}) {
    EXPECT_EQ(error_of(root.create_file(bad)), text_of(ERROR_INVALID_NAME)) << bad;
  }
  EXPECT_EQ(error_of(Folder::open(dir / "a/file")), text_of(ERROR_DIRECTORY));
  // Neither the ".." in "a/../b" nor the stream in "a:b" was acted on.
  EXPECT_FALSE(fs::exists(dir / "b"));
  EXPECT_FALSE(fs::exists(dir / "a:b"));
}

TEST(FolderWin, Utf8NamesBecomeUtf16AndCaseOnlyDifferencesOverwrite) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  auto data = root.open_folder("Data/Texturas", true);
  ASSERT_TRUE(data.ok()) << data.error();
  // Names are given in UTF-8. Reading the file back through a wide path, with the same letters
  // written as escapes, checks that they were stored as those characters.
  auto first = data->create_file("Ação.txt");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->write_all("primeiro"));
  ASSERT_TRUE(first->close());
  EXPECT_EQ(read_file(dir.path() / L"Data/Texturas/A\u00e7\u00e3o.txt"), "primeiro");

  auto again = root.open_folder("DATA/texturas", false);
  ASSERT_TRUE(again.ok()) << again.error();
  // Upper-case folder and file names reach the same entries, so this opens and overwrites the file
  // made above instead of adding a second one.
  auto second = again->create_file("AÇÃO.TXT");
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(second->write_all("novo"));
  ASSERT_TRUE(second->close());
  // The three entries are Data, Texturas and the file.
  EXPECT_EQ(test::snapshot(dir.path()).size(), 3u) << "one file, two folders";
  EXPECT_EQ(read_file(dir.path() / L"Data/Texturas/A\u00e7\u00e3o.txt"), "novo");
}

TEST(FolderWin, AppendsAtTheEndAndReadsAtOffsets) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  write_file(dir / "f", "0123");
  auto appended = root.open_append("f");
  ASSERT_TRUE(appended.ok()) << appended.error();
  ASSERT_TRUE(appended->write_all("456789"));
  ASSERT_TRUE(appended->close());
  // open_append does not create a missing file.
  EXPECT_EQ(error_of(root.open_append("missing")), text_of(ERROR_FILE_NOT_FOUND));

  auto file = root.open_read("f");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(*file->regular_size(), 10u);
  std::string buffer(4, '\0');
  auto bytes = std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size());
  EXPECT_EQ(*file->read_at(3, bytes), 4u);
  EXPECT_EQ(buffer, "3456");
  EXPECT_EQ(*file->read_at(8, bytes), 2u) << "short only at the end";
  EXPECT_EQ(*file->read_at(10, bytes), 0u);
  // entry_info sees the size after appending, 4 + 6 = 10.
  EXPECT_EQ(root.entry_info("f")->size, 10u);
  fs::create_directory(dir / "sub");
  EXPECT_EQ(root.entry_info("sub")->kind, EntryKind::folder);
  EXPECT_FALSE(root.entry_info("none").has_value());
}

// The partial archive is deleted while the extraction still reads it.
TEST(FolderWin, AFileOpenForReadingCanBeRemovedAndMadeAgain) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  write_file(dir / "Vandel.zip.part", "archive");
  auto reading = root.open_read("Vandel.zip.part");
  ASSERT_TRUE(reading.ok()) << reading.error();
  // A second reader, opened by path rather than through the folder.
  auto path_reading = ReadOnlyFile::open(dir / "Vandel.zip.part");
  ASSERT_TRUE(path_reading.ok()) << path_reading.error();
  // Removal succeeds while both readers are still open.
  ASSERT_TRUE(root.remove("Vandel.zip.part"));
  std::string buffer(7, '\0');
  auto bytes = std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size());
  EXPECT_EQ(*reading->read_at(0, bytes), 7u) << "still readable";
  EXPECT_EQ(buffer, "archive");
  // The name is free at once: a new download can start under it.
  auto fresh = root.create_file("Vandel.zip.part");
  EXPECT_TRUE(fresh.ok()) << fresh.error();
}

TEST(StagedFileWin, ReplacesTheTargetOnlyOnCommit) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  write_file(dir / "f", "old");
  {
    // Dropped without a commit at the end of the block, which must remove the temporary.
    auto staged = root.stage_file("f", false);
    ASSERT_TRUE(staged.ok()) << staged.error();
    ASSERT_TRUE(staged->write_all("half"));
  }
  EXPECT_EQ(read_file(dir / "f"), "old");
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u) << "the temporary is gone";

  auto staged = root.stage_file("f", false);
  ASSERT_TRUE(staged.ok());
  ASSERT_TRUE(staged->write_all("new"));
  EXPECT_EQ(read_file(dir / "f"), "old") << "not before commit";
  auto committed = staged->commit();
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(read_file(dir / "f"), "new");
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u);

  fs::create_directory(dir / "folder");
  // Only the failure is checked here, not its text.
  EXPECT_NE(error_of(root.stage_file("folder", false)), "ok");
  // The two entries are f and the folder.
  EXPECT_EQ(test::snapshot(dir.path()).size(), 2u) << "no temporary left";
}

// A running program keeps its file open without write or delete sharing: replacing it
// fails with the system's error and the old file stays whole.
TEST(StagedFileWin, AFileHeldByAnotherProgramIsNotReplaced) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  write_file(dir / "Vandel.exe", "running");
  // Opened with read sharing only, so no one else may write or delete the file while this handle
  // is open.
  HANDLE game = ::CreateFileW((dir / "Vandel.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  // Both staging and creating over the held file fail up front, before any temporary is made.
  EXPECT_EQ(error_of(root.stage_file("Vandel.exe", false)), text_of(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(error_of(root.create_file("Vandel.exe")), text_of(ERROR_SHARING_VIOLATION));
  ::CloseHandle(game);
  EXPECT_EQ(read_file(dir / "Vandel.exe"), "running");
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u);
}

// The game started between the check and the commit: the rename fails, the old file
// stays whole and the temporary goes.
TEST(StagedFileWin, ACommitOverAFileHeldOpenFailsAndKeepsTheOldFile) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  write_file(dir / "Vandel.exe", "running");
  auto staged = root.stage_file("Vandel.exe", false);
  ASSERT_TRUE(staged.ok()) << staged.error();
  ASSERT_TRUE(staged->write_all("patched"));
  // The file is opened only after staging, so the held file is first met at commit.
  HANDLE game = ::CreateFileW((dir / "Vandel.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  const std::string committed = error_of(staged->commit());
  ::CloseHandle(game);
  // The commit's rename fails with access denied rather than a sharing violation.
  EXPECT_EQ(committed, text_of(ERROR_ACCESS_DENIED));
  { auto dropped = std::move(*staged); }
  EXPECT_EQ(read_file(dir / "Vandel.exe"), "running");
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u);
}

TEST(StagedFileWin, StaleTemporariesAreRemovedByName) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  write_file(dir / ".vandel-staged-0123456789abcdef", "left by a killed run");
  write_file(dir / ".vandel-stage", "not ours");
  fs::create_directory(dir / ".vandel-staged-folder");
  root.remove_stale_staged_files();
  EXPECT_EQ(test::snapshot(dir.path()),
            (std::map<std::string, std::string>{{".vandel-stage", "file: not ours"},
                                                {".vandel-staged-folder", "dir"}}));
}

TEST(FileLockWin, OneHolderAtATime) {
  test::TempDir dir;
  const Folder root = open_root(dir.path());
  {
    auto first = root.try_lock("Vandel.lock");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    // A second try_lock in the same process counts as another holder.
    auto second = root.try_lock("Vandel.lock");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value());
  }
  auto again = root.try_lock("Vandel.lock");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->has_value());
  EXPECT_EQ(read_file(dir / "Vandel.lock"), "");
}

}  // namespace
}  // namespace vandel::os
