/*
 * Runs launch_game through vandel-cli and through the library call, with scripts written at the
 * game's path that record how they were started or keep running. The CLI is always started from a
 * sibling folder, so the recorded working directory shows that the game inherits the patcher's
 * directory rather than the client folder. A failing start must report the OS error text and leave
 * the client folder's entry count unchanged. AppHandle must be asked to exit with 0 only after a
 * successful start.
 */
#include "launch/launch_game.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "recording_program.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel {
namespace {

namespace fs = std::filesystem;

class LaunchGame : public testing::Test {
 protected:
  fs::path client() const { return dir_ / "client"; }
  fs::path game() const { return client() / "Vandel.exe"; }
  fs::path record() const { return dir_ / "record"; }

  void SetUp() override {
    fs::create_directory(client());
    fs::create_directory(dir_ / "elsewhere");
  }

  // extra_env entries reach the CLI's environment; the first test checks that one of them arrives
  // in the game.
  test::ProcessResult run_launch(std::vector<std::string> extra_env = {}) {
    return test::run_cli({"--client-dir", client().string(), "launch_game"},
                         {.working_dir = dir_ / "elsewhere", .extra_env = std::move(extra_env)});
  }

  test::TempDir dir_;
};

TEST_F(LaunchGame, StartsGameWithoutArgumentsInOurWorkingDirectoryAndEnvironment) {
  // Writing to stderr shows the standard handles are the patcher's own.
  test::write_recording_program(game(), record(), "echo game-was-here >&2\n");

  auto result = run_launch({"VANDEL_TEST_MARKER=passed through"});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "{\"ok\":null}\n");
  // run_process reads until every holder of the pipe is gone, so the game has written.
  EXPECT_NE(result.err.find("game-was-here"), std::string::npos) << result.err;
  auto recording = test::wait_for_recording(record());
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->program, game().string());
  // canonical matches the script's pwd -P, which resolves any links in the temp path.
  EXPECT_EQ(recording->working_dir, fs::canonical(dir_ / "elsewhere").string());
  EXPECT_EQ(recording->marker, "passed through");
  EXPECT_TRUE(recording->args.empty());
}

TEST_F(LaunchGame, GameKeepsRunningAfterThePatcherEnds) {
  const auto pid_file = dir_ / "pid";
  // The game drops the inherited pipes so run_launch can return while it sleeps, and it writes its
  // pid through a rename so a reader never sees half of it; exec keeps that pid for sleep.
  test::write_file(game(), "#!/bin/sh\nexec </dev/null >/dev/null 2>&1\necho $$ > '" +
                               pid_file.string() + ".tmp'\nmv '" + pid_file.string() + ".tmp' '" +
                               pid_file.string() + "'\nexec sleep 30\n");
  fs::permissions(game(), fs::perms::owner_all);

  auto result = run_launch();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "{\"ok\":null}\n");

  // vandel-cli has exited and been reaped; the game must still be there.
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(pid_file); }));
  const pid_t game_pid = std::stoi(test::read_file(pid_file));
  // Signal 0 only checks that the process exists.
  EXPECT_EQ(::kill(game_pid, 0), 0);
  ::kill(game_pid, SIGKILL);
}

TEST_F(LaunchGame, UnstartableGameIsAnOsErrorAndTouchesNothing) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& game);
    const char* error;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "No such file or directory (os error 2)"},
      {"not executable",
       [](const fs::path& game) {
         test::write_file(game, "#!/bin/sh\nexit 0\n");
         fs::permissions(game, fs::perms::owner_read | fs::perms::owner_write);
       },
       "Permission denied (os error 13)"},
      {"a folder", [](const fs::path& game) { fs::create_directory(game); },
       "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(client());
    fs::create_directory(client());
    c.prepare(game());
    // Comparing entry counts shows that a failed launch created nothing in the client folder.
    const auto before = std::distance(fs::directory_iterator(client()), fs::directory_iterator());

    auto result = run_launch();

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, std::string("{\"error\":\"") + c.error + "\"}\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(client()), fs::directory_iterator()), before);
  }
}

class RecordingApp final : public AppHandle {
 public:
  // Counts emitted events and keeps every requested exit code in order.
  void emit(const std::string&, const std::string&) override { ++events; }
  void request_exit(int code) override { exit_codes.push_back(code); }
  int events = 0;
  std::vector<int> exit_codes;
};

TEST_F(LaunchGame, AsksToExitWithZeroOnlyAfterTheGameStarted) {
  RecordingApp app;
  Config config{.client_dir = client()};

  // Nothing is at the game path yet, so this start fails.
  auto failed = launch_game(config, app);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(app.exit_codes.empty());

  test::write_recording_program(game(), record());
  auto started = launch_game(config, app);
  ASSERT_TRUE(started) << started.error();
  // Exactly one exit request, with 0, comes after the successful start; the failed start requested
  // none.
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
  EXPECT_EQ(app.events, 0);
  EXPECT_TRUE(test::wait_for_recording(record()));
}

}  // namespace
}  // namespace vandel
