// install_client against a client folder that others can write into: links planted in it
// point into a decoy folder beside it, which must come out byte for byte unchanged; and a
// second patcher on the same folder is turned away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "install_fixture.hpp"
#include "tree_snapshot.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;

class InstallFolderSafety : public InstallFixture {
 protected:
  fs::path decoy = dir / "decoy";
};

TEST_F(InstallFolderSafety, LinksInTheClientFolderAreNeverFollowed) {
  const std::string archive = make_zip({{.name = "top/"},
                                        {.name = "top/linkdir/pwned.txt", .data = "pwned"},
                                        {.name = "top/linkfile.txt", .data = "pwned"},
                                        {.name = "top/Vandel.exe", .data = "game"}});
  struct Case {
    std::string name;
    std::string link;    // in the client folder
    std::string target;  // in the decoy folder
    std::string final_line;
  };
  const std::string loop = R"x({"error":"Too many levels of symbolic links (os error 40)"})x";
  const std::vector<Case> cases = {
      {"symlinked folder", "linkdir", "", loop},
      {"symlinked file", "linkfile.txt", "file.txt", loop},
      // A level that cannot be written is dropped; the install itself succeeds.
      {"symlinked version.txt", "version.txt", "level", R"({"ok":null})"},
      // The partial file is opened afresh as a regular file: no Range, nothing appended.
      {"symlinked partial file", "Vandel.zip.tmp", "archive.zip", R"({"ok":null})"},
      {"symlinked lock file", "Vandel.lock", "file.txt", loop},
  };
  server.route("/Vandel.zip", Reply{.body = archive, .honor_range = true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(client);
    fs::remove_all(decoy);
    fs::create_directories(client);
    write_file(decoy / "file.txt", "decoy file");
    write_file(decoy / "level", "7");
    write_file(decoy / "archive.zip", make_zip({{.name = "top/Vandel.exe", .data = "fake"}}));
    // Every case but its own link's gets a real folder, so the run reaches that link.
    if (c.link != "linkdir") fs::create_directory(client / "linkdir");
    fs::create_symlink(decoy / c.target, client / c.link);
    const auto before = snapshot(decoy);

    const auto run = install();
    EXPECT_EQ(run.final_line, c.final_line);
    EXPECT_EQ(snapshot(decoy), before);
    if (c.final_line == loop) continue;
    EXPECT_EQ(last_range(), "");
    EXPECT_EQ(read_file(client / "Vandel.exe"), "game");
  }
}

// Two patchers on one folder would write the same partial file: the second fails at once,
// asks the server for nothing and changes nothing.
TEST_F(InstallFolderSafety, AnotherRunHoldsTheFolder) {
  server.route("/Vandel.zip", Reply{.body = make_zip({{.name = "top/a", .data = "x"}})});
  write_file(partial(), "partial bytes");
  const int held = ::open((client / "Vandel.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto before = snapshot(client);

  auto run = install();
  EXPECT_EQ(run.final_line,
            R"({"error":"Outra instância do patcher está atualizando esta pasta."})");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.events.empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(snapshot(client), before);

  ::close(held);
  fs::remove(partial());
  run = install();
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(read_file(client / "a"), "x");
}

}  // namespace
}  // namespace vandel::test
