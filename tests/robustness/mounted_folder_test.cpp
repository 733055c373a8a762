// Client folders on file systems that refuse writes: a small tmpfs that fills up during the
// install, and a read-only bind mount. Both need mounting (root with CAP_SYS_ADMIN, as CI
// runs); elsewhere the tests are skipped and say why.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zip_writer.hpp"
#include "install_fixture.hpp"
#include "tree_snapshot.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;

// A mount on `target`, detached when destroyed.
class Mount {
 public:
  // Nullopt with the reason in `why` when the system refuses.
  static std::optional<Mount> make(const char* source, const fs::path& target, const char* type,
                                   unsigned long flags, const char* options, std::string& why) {
    if (::mount(source, target.c_str(), type, flags, options) != 0) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    return Mount(target);
  }
  Mount(Mount&& other) noexcept : target_(std::exchange(other.target_, {})) {}
  Mount& operator=(Mount&&) = delete;
  ~Mount() {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }

  bool remount(unsigned long flags, const char* options) const {
    return ::mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT | flags, options) == 0;
  }

 private:
  explicit Mount(fs::path target) : target_(std::move(target)) {}
  fs::path target_;
};

std::uint64_t free_bytes(const fs::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool has_staged_temporary(const fs::path& folder) {
  for (const auto& name : names_in(folder)) {
    if (name.rfind(".vandel-staged-", 0) == 0) return true;
  }
  return false;
}

class MountedFolder : public InstallFixture {};

TEST_F(MountedFolder, FullDiskKeepsAnExactPrefixAndOldFilesThenResumes) {
  std::string why;
  auto disk = Mount::make("tmpfs", client, "tmpfs", 0, "size=16m", why);
  if (!disk) GTEST_SKIP() << "cannot mount a tmpfs here (" << why << "): needs root";

  const std::string grf = pattern_bytes(4 * 1024 * 1024, 41);
  const std::string exe = pattern_bytes(512 * 1024, 42);
  const std::string archive = make_zip({{.name = "Vandel/"},
                                        {.name = "Vandel/data.grf", .data = grf},
                                        {.name = "Vandel/Vandel.exe", .data = exe}});
  server.route("/Vandel.zip", Reply{.body = archive, .honor_range = true, .chunk_size = 64 * 1024});
  write_file(client / "data.grf", "old data");
  const std::uint64_t mib = 1024 * 1024;

  // 2 MiB left: the download's first 4 MiB write runs out of room part-way.
  write_file(client / "filler", std::string(free_bytes(client) - 2 * mib, 'f'));
  auto run = install();
  EXPECT_EQ(run.final_line,
            R"x({"error":"Erro ao escrever: No space left on device (os error 28)"})x");
  std::string kept = read_file(partial());
  ASSERT_GT(kept.size(), 0u);
  ASSERT_LT(kept.size(), archive.size());
  EXPECT_TRUE(kept == archive.substr(0, kept.size())) << "not an exact prefix";
  EXPECT_EQ(read_file(client / "data.grf"), "old data");

  // Room for the rest of the download but not for data.grf's extraction: the old file
  // stays whole, no temporary is left, and the complete partial file is kept.
  fs::remove(client / "filler");
  write_file(client / "filler",
             std::string(free_bytes(client) - (archive.size() - kept.size()) - mib, 'f'));
  run = install();
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(kept.size()) + "-");
  EXPECT_EQ(run.final_line, R"x({"error":"No space left on device (os error 28)"})x");
  EXPECT_TRUE(read_file(partial()) == archive);
  EXPECT_EQ(read_file(client / "data.grf"), "old data");
  EXPECT_FALSE(has_staged_temporary(client));

  // Space freed: the next run takes the partial file as complete and installs.
  fs::remove(client / "filler");
  ASSERT_TRUE(disk->remount(0, "size=32m"));
  run = install();
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(archive.size()) + "-");
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_TRUE(read_file(client / "data.grf") == grf);
  EXPECT_TRUE(read_file(client / "Vandel.exe") == exe);
  EXPECT_FALSE(fs::exists(partial()));
}

// Every command against a folder mounted read-only: the writing ones fail with the
// system's text and change nothing; the check and the launch only read, and work.
TEST_F(MountedFolder, ReadOnlyFolder) {
  const fs::path real = dir / "real";
  fs::create_directories(real);
  write_file(real / "Vandel.exe", "#!/bin/sh\nexit 0\n");
  fs::permissions(real / "Vandel.exe", fs::perms::owner_all);
  write_file(real / "data.grf", "grf");
  write_file(real / "DATA.ini", "ini");
  write_file(real / "version.txt", "1");
  std::string why;
  auto bind = Mount::make(real.c_str(), client, nullptr, MS_BIND, nullptr, why);
  if (!bind) GTEST_SKIP() << "cannot bind-mount here (" << why << "): needs root";
  ASSERT_TRUE(bind->remount(MS_BIND | MS_RDONLY, nullptr)) << std::strerror(errno);

  server.route("/patches/version.json", Reply{.body = R"({"latest":2,"patches":[
      {"id":1,"file":"p1.zip","description":"um"},{"id":2,"file":"p2.zip","description":"dois"}]})"});
  server.route("/patches/p2.zip", Reply{.body = make_zip({{.name = "data.grf", .data = "new"}})});
  server.route("/Vandel.zip", Reply{.body = make_zip({{.name = "top/data.grf", .data = "new"}}),
                                    .honor_range = true});
  const auto command = [&](const std::string& name) {
    return lines_of(
        run_cli({"--client-dir", client.string(), "--patch-url", server.base_url() + "/patches",
                 "--client-url", archive_url(), "--ca-file", ca_file, name})
            .out);
  };
  const std::string read_only = "Read-only file system (os error 30)";
  const auto error = [](const std::string& text) { return "{\"error\":\"" + text + "\"}"; };

  struct Case {
    std::string label;
    bool lock_file;  // left by an earlier run
    std::string command;
    std::string last_line;
  };
  const std::vector<Case> cases = {
      // Without its lock file a writing command cannot even take the folder.
      {"apply, no lock file", false, "apply_updates", error(read_only)},
      {"install, no lock file", false, "install_client", error(read_only)},
      {"apply", true, "apply_updates", error(read_only)},
      {"install", true, "install_client", error("Erro ao criar arquivo temp: " + read_only)},
      {"check", true, "check_updates",
       R"({"ok":{"latest":2,"local":1,"needs_install":false,"pending":1}})"},
      {"launch", true, "launch_game", R"({"ok":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The lock file is planted through the real folder, which stays writable.
    if (c.lock_file)
      write_file(real / "Vandel.lock", "");
    else
      fs::remove(real / "Vandel.lock");
    const auto before = snapshot(real);
    const auto lines = command(c.command);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(snapshot(real), before);
  }
}

}  // namespace
}  // namespace vandel::test
