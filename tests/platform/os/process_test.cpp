#include "platform/os/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "temp_dir.hpp"

namespace vandel::os {
namespace {

namespace fs = std::filesystem;

std::string wait_for(const fs::path& file) {
  for (int i = 0; i < 1000 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(file) ? test::read_file(file) : std::string("(never written)");
}

void write_program(const fs::path& program, const std::string& body) {
  test::write_file(program, "#!/bin/sh\n" + body);
  fs::permissions(program, fs::perms::owner_all);
}

TEST(SpawnDetached, LeavesNoChildBehind) {
  test::TempDir dir;
  const auto report = dir / "parent";
  write_program(dir / "game", "echo $PPID > '" + report.string() + ".tmp'; mv '" + report.string() +
                                  ".tmp' '" + report.string() + "'\n");

  auto started = spawn_detached(dir / "game");
  ASSERT_TRUE(started) << started.error();

  // Neither the go-between nor the program is ours to reap: no zombie can build up.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  const std::string parent = wait_for(report);
  EXPECT_NE(parent, std::to_string(::getpid()) + "\n");
}

// Our blocked signals, ignored SIGPIPE and stray descriptors are not handed to the game;
// our environment is.
TEST(SpawnDetached, GameStartsWithCleanSignalsAndOnlyStandardHandles) {
  test::TempDir dir;
  const auto report = dir / "state";
  ASSERT_EQ(::setenv("VANDEL_PROBE_OUT", report.c_str(), 1), 0);
  const int stray = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(stray, 3);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  auto* previous_pipe = ::signal(SIGPIPE, SIG_IGN);

  auto started = spawn_detached(VANDEL_STATE_PROBE);

  ::signal(SIGPIPE, previous_pipe);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(stray);
  ::unsetenv("VANDEL_PROBE_OUT");
  ASSERT_TRUE(started) << started.error();
  const std::string state = wait_for(report);
  EXPECT_NE(state.find("SigBlk:\t0000000000000000\n"), std::string::npos) << state;
  const auto ignored_at = state.find("SigIgn:\t");
  ASSERT_NE(ignored_at, std::string::npos) << state;
  const auto ignored = std::stoull(state.substr(ignored_at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << state;
  EXPECT_EQ(state.find("fd " + std::to_string(stray) + "\n"), std::string::npos) << state;
  EXPECT_NE(state.find("fd 2\n"), std::string::npos) << state;
}

TEST(SpawnDetached, FailuresAreOsErrorTexts) {
  test::TempDir dir;
  test::write_file(dir / "garbage", "not a program at all");
  fs::permissions(dir / "garbage", fs::perms::owner_all);
  const struct {
    fs::path path;
    const char* error;
  } cases[] = {
      // A bare name is a path relative to our directory, never looked up in PATH.
      {"sh", "No such file or directory (os error 2)"},
      {dir / "missing", "No such file or directory (os error 2)"},
      {dir / "garbage", "Exec format error (os error 8)"},
      {dir.path(), "Permission denied (os error 13)"},
      {std::string("/bin/true\0tail", 14), "Invalid argument (os error 22)"},
      {"", "Invalid argument (os error 22)"},
  };
  ASSERT_FALSE(fs::exists("sh"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto started = spawn_detached(c.path);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace vandel::os
