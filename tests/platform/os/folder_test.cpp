/*
 * Tests for Folder, the handle through which names below an opened directory are opened, made,
 * staged, locked and removed. A fixture plants symbolic links that point into a decoy directory.
 * It checks that every operation through them fails with the loop error and leaves both trees as
 * they were, compared by snapshot. The other tests cover path handling and its error texts, staged
 * files that replace their target only on commit, removal of leftover staged temporaries, an
 * exclusive lock file, and reads at offsets.
 */
#include "platform/os/folder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "tree_snapshot.hpp"

namespace vandel::os {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Every refused use of a link must yield exactly this text.
constexpr const char* kLoop = "Too many levels of symbolic links (os error 40)";

// A client folder with links planted in it, all pointing into a decoy folder beside it.
class FolderLinks : public testing::Test {
 protected:
  // dirlink and real/deeplink point at decoy, filelink at decoy/f, and dangling at decoy/missing,
  // which does not exist. The snapshots are taken after the links are planted, so tests compare
  // against the tree with the links in it.
  FolderLinks() {
    write_file(decoy / "f", "decoy file");
    fs::create_directories(client / "real");
    fs::create_directory_symlink(decoy, client / "dirlink");
    fs::create_symlink(decoy / "f", client / "filelink");
    fs::create_directory_symlink(decoy, client / "real" / "deeplink");
    fs::create_symlink(decoy / "missing", client / "dangling");
    before = test::snapshot(decoy);
    client_before = test::snapshot(client);
  }

  Folder root() const {
    auto opened = Folder::open(client);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return std::move(opened).value();
  }

  test::TempDir dir;
  fs::path client = dir / "client";
  fs::path decoy = dir / "decoy";
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> client_before;
};

template <typename T>
std::string error_of(const Result<T>& result) {
  // Folds success and failure into one string, so a single EXPECT_EQ shows which of the two
  // happened.
  return result ? "ok" : result.error();
}

TEST_F(FolderLinks, EveryWayThroughALinkIsRefused) {
  const Folder folder = root();
  struct Case {
    const char* what;
    std::function<std::string()> run;
  };
  const std::vector<Case> cases = {
      {"folder link", [&] { return error_of(folder.open_folder("dirlink", false)); }},
      {"make over a folder link",
       [&] {
         bool created = false;
         return error_of(folder.make_folder("dirlink", created));
       }},
      {"make over a dangling link",
       [&] {
         bool created = false;
         return error_of(folder.make_folder("dangling", created));
       }},
      {"new folder below a link", [&] { return error_of(folder.open_folder("dirlink/n", true)); }},
      {"link deeper down", [&] { return error_of(folder.open_folder("real/deeplink/x", true)); }},
      {"create over a file link", [&] { return error_of(folder.create_file("filelink")); }},
      {"create over a dangling link", [&] { return error_of(folder.create_file("dangling")); }},
      {"append", [&] { return error_of(folder.open_append("filelink")); }},
      {"read", [&] { return error_of(folder.open_read("filelink")); }},
      {"stage", [&] { return error_of(folder.stage_file("filelink", false)); }},
      {"stage over a dangling link", [&] { return error_of(folder.stage_file("dangling", true)); }},
      {"lock", [&] { return error_of(folder.try_lock("filelink")); }},
  };
  // A link is refused wherever it appears in a path: below a real folder, as a creation target,
  // and when dangling, so decoy/missing is never made.
  for (const auto& c : cases) EXPECT_EQ(c.run(), kLoop) << c.what;
  EXPECT_EQ(test::snapshot(decoy), before);
  EXPECT_FALSE(fs::exists(decoy / "missing"));
  // Refusals also leave the client tree, links included, as it was.
  EXPECT_EQ(test::snapshot(client), client_before);
}

TEST_F(FolderLinks, LinksAreSeenAndRemovedThemselves) {
  const Folder folder = root();
  // entry_info reports the link itself rather than its target, and remove deletes only the link.
  EXPECT_EQ(folder.entry_info("filelink")->kind, EntryKind::link);
  EXPECT_EQ(folder.entry_info("dirlink")->kind, EntryKind::link);
  EXPECT_EQ(folder.entry_info("real")->kind, EntryKind::folder);
  EXPECT_FALSE(folder.entry_info("nothing").has_value());
  EXPECT_TRUE(folder.remove("filelink"));
  EXPECT_TRUE(folder.remove("dirlink"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(client / "filelink")));
  EXPECT_EQ(test::snapshot(decoy), before);
}

// Only names below the opened folder are checked for links; the path given to open may pass
// through one.
TEST_F(FolderLinks, TheFolderItselfMayBeReachedThroughALink) {
  fs::create_directory_symlink(client, dir / "moved");
  auto folder = Folder::open(dir / "moved");
  ASSERT_TRUE(folder.ok()) << folder.error();
  auto file = folder->create_file("x");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_TRUE(file->write_all("through"));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(read_file(client / "x"), "through");
}

TEST(Folder, OpensAndMakesFoldersComponentByComponent) {
  test::TempDir dir;
  auto root = Folder::open(dir.path());
  ASSERT_TRUE(root.ok());
  // Empty and "." components are skipped, so this makes a, a/b and a/b/c.
  auto made = root->open_folder("a//./b/c", true);
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_TRUE(made->create_file("f"));
  EXPECT_TRUE(fs::exists(dir / "a/b/c/f"));
  // Without the create flag a missing component fails and nothing is made.
  EXPECT_EQ(error_of(root->open_folder("a/x", false)), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "a/x"));

  // make_folder tells a folder it made from one that was there.
  bool created = false;
  ASSERT_TRUE(root->make_folder("n", created));
  EXPECT_TRUE(created);
  ASSERT_TRUE(root->make_folder("n", created));
  EXPECT_FALSE(created);

  write_file(dir / "a/file", "");
  EXPECT_EQ(error_of(root->open_folder("a/file/below", true)), "Not a directory (os error 20)");
  // ".." is refused outright, even where it would stay inside the folder, as in "a/../b".
  EXPECT_EQ(error_of(made->make_folder("..", created)), "Invalid argument (os error 22)");
  auto a = root->open_folder("a", false);
  ASSERT_TRUE(a.ok());
  // make_folder over an existing file fails instead of reporting that nothing was created.
  EXPECT_EQ(error_of(a->make_folder("file", created)), "Not a directory (os error 20)");
  for (const char* bad : {"a/../b", ".."}) {
    EXPECT_EQ(error_of(root->open_folder(bad, true)), "Invalid argument (os error 22)") << bad;
  }
  // create_file takes a single name: an empty name, ".", "..", a slash and an embedded NUL all
  // fail.
  for (const char* bad : {"", ".", "..", "a/f"}) {
    EXPECT_EQ(error_of(root->create_file(bad)), "Invalid argument (os error 22)") << bad;
  }
  EXPECT_EQ(error_of(root->create_file(std::string("x\0y", 3))), "Invalid argument (os error 22)");
  EXPECT_EQ(error_of(Folder::open(dir / "a/file")), "Not a directory (os error 20)");
}

TEST(StagedFile, ReplacesTheTargetOnlyOnCommit) {
  test::TempDir dir;
  auto root = Folder::open(dir.path());
  ASSERT_TRUE(root.ok());
  write_file(dir / "f", "old");
  fs::permissions(dir / "f", fs::perms(0640));
  {
    auto staged = root->stage_file("f", true);
    ASSERT_TRUE(staged.ok()) << staged.error();
    ASSERT_TRUE(staged->write_all("half"));
    // Dropped uncommitted, as after a failed read: the old file stays, the temporary goes.
  }
  EXPECT_EQ(read_file(dir / "f"), "old");
  // Only f remains; the temporary has gone with the dropped staged file.
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u);

  auto staged = root->stage_file("f", true);
  ASSERT_TRUE(staged.ok());
  ASSERT_TRUE(staged->write_all("new"));
  EXPECT_EQ(read_file(dir / "f"), "old") << "not before commit";
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(read_file(dir / "f"), "new");
  // The committed file keeps the target's 0640 even though the second argument is true; only a new
  // file such as "program" below gets owner execute.
  EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0640)) << "the old file's permissions";
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u);

  auto fresh = root->stage_file("program", true);
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE(fresh->commit());
  EXPECT_NE(fs::status(dir / "program").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(StagedFile, RefusesWhatWritingInPlaceWouldRefuse) {
  test::TempDir dir;
  auto root = Folder::open(dir.path());
  ASSERT_TRUE(root.ok());
  fs::create_directory(dir / "folder");
  EXPECT_EQ(error_of(root->stage_file("folder", false)), "Is a directory (os error 21)");
  // Only the folder remains after the failure.
  EXPECT_EQ(test::snapshot(dir.path()).size(), 1u) << "no temporary left";
}

TEST(StagedFile, StaleTemporariesAreRemovedByName) {
  test::TempDir dir;
  auto root = Folder::open(dir.path());
  ASSERT_TRUE(root.ok());
  // Only regular files with the ".vandel-staged-" prefix are removed; a shorter prefix, or a
  // folder with the full prefix, stays.
  write_file(dir / ".vandel-staged-0123456789abcdef", "left by a killed run");
  write_file(dir / ".vandel-stage", "not ours");
  fs::create_directory(dir / ".vandel-staged-folder");
  root->remove_stale_staged_files();
  EXPECT_EQ(test::snapshot(dir.path()),
            (std::map<std::string, std::string>{{".vandel-stage", "file: not ours"},
                                                {".vandel-staged-folder", "dir"}}));
}

TEST(FileLock, OneHolderAtATime) {
  test::TempDir dir;
  auto root = Folder::open(dir.path());
  ASSERT_TRUE(root.ok());
  {
    auto first = root->try_lock("Vandel.lock");
    ASSERT_TRUE(first.ok()) << first.error();
    // try_lock returns an empty optional, not an error, when the lock is already held.
    ASSERT_TRUE(first->has_value());
    // Another open of the same file is another holder, as another process would be.
    auto second = root->try_lock("Vandel.lock");
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
  }
  auto again = root->try_lock("Vandel.lock");
  ASSERT_TRUE(again.ok());
  // The first lock is released when its scope ends; the lock file stays behind, empty.
  EXPECT_TRUE(again->has_value());
  EXPECT_EQ(read_file(dir / "Vandel.lock"), "");
}

TEST(ReadOnlyFile, ReadsAtOffsetsAndKnowsRegularFiles) {
  test::TempDir dir;
  write_file(dir / "f", "0123456789");
  auto file = ReadOnlyFile::open(dir / "f");
  ASSERT_TRUE(file.ok());
  // regular_size gives a size only for a regular file; a directory gives the error checked below.
  EXPECT_EQ(*file->regular_size(), 10u);
  std::string buffer(4, '\0');
  auto bytes = std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size());
  EXPECT_EQ(*file->read_at(3, bytes), 4u);
  EXPECT_EQ(buffer, "3456");
  // Reading at 8 from a 10-byte file fills 2 of the 4 bytes; reading at 10 returns none, which is
  // not an error.
  EXPECT_EQ(*file->read_at(8, bytes), 2u) << "short only at the end";
  EXPECT_EQ(*file->read_at(10, bytes), 0u);

  auto folder = ReadOnlyFile::open(dir.path());
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder->regular_size().error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace vandel::os
