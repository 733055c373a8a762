// A download killed outright (no chance to flush) is continued by the next run, and the
// installed files come out byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../platform/zip/zip_writer.hpp"
#include "install_fixture.hpp"

extern char** environ;

namespace vandel::test {
namespace {

pid_t spawn_quietly(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

class InstallInterrupted : public InstallFixture {};

TEST_F(InstallInterrupted, KilledMidBodyThenResumedGivesIdenticalFiles) {
  const std::string big = pattern_bytes(20 * 1024 * 1024, 11);
  const std::string small = pattern_bytes(3 * 1024 * 1024 + 17, 12);
  const std::string archive = make_zip({{.name = "Vandel/"},
                                        {.name = "Vandel/data.grf", .data = big},
                                        {.name = "Vandel/Vandel.exe", .data = small}});
  // The first, whole request trickles; a resumed one comes at full speed.
  server.route("/Vandel.zip", [&archive](const RecordedRequest& request) {
    Reply reply{.body = archive, .honor_range = true, .chunk_size = 256 * 1024};
    if (!request.header("range")) reply.chunk_delay = std::chrono::milliseconds(10);
    return reply;
  });

  auto argv = cli_args(archive_url());
  argv.insert(argv.begin(), VANDEL_CLI_PATH);
  const pid_t pid = spawn_quietly(argv);
  ASSERT_GT(pid, 0);
  // Two buffers' worth on disk means the body is well under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool running = true;
  // The error_code form: the file may not exist yet, and must not throw if it goes away.
  const auto partial_size = [this] {
    std::error_code missing;
    const auto size = std::filesystem::file_size(partial(), missing);
    return missing ? 0 : size;
  };
  while (partial_size() < 8u << 20) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      running = false;
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(running) << "vandel-cli ended before it could be killed";
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string kept = read_file(partial());
  ASSERT_LT(kept.size(), archive.size());
  EXPECT_EQ(kept, archive.substr(0, kept.size()));

  const auto run = install();
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(kept.size()) + "-");
  EXPECT_TRUE(read_file(client / "data.grf") == big);
  EXPECT_TRUE(read_file(client / "Vandel.exe") == small);
  EXPECT_FALSE(std::filesystem::exists(partial()));
}

}  // namespace
}  // namespace vandel::test
