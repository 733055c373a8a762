/*
 * Runs the command-line program as a child process and checks its exit code and its standard
 * output and error for a few fixed cases. A check with no installed client answers at once. Errors
 * from a known command path come back as one JSON error line on standard output with exit code 1.
 * Malformed invocations exit with 2, print nothing on standard output and print a message on
 * standard error.
 */
#include <gtest/gtest.h>

#include "https_server.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel {
namespace {

TEST(Cli, CheckUpdatesWithoutClientAnswersAtOnce) {
  test::TempDir dir;
  // A request to this port would fail, so a clean answer proves none is made.
  test::RefusedPort refused;
  auto result = test::run_cli({"--client-dir", dir.path().string(), "--patch-url",
                               refused.base_url() + "/patches", "check_updates"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\"ok\":{\"latest\":0,\"local\":0,\"needs_install\":true,\"pending\":0}}\n");
}

TEST(Cli, UnknownCommandIsAnError) {
  test::TempDir dir;
  // "Check_updates" differs from the real command only in one letter's case, so this shows names
  // are matched exactly and echoed back in the error.
  auto result = test::run_cli({"--client-dir", dir.path().string(), "Check_updates"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "{\"error\":\"Command Check_updates not found\"}\n");
}

TEST(Cli, OpenUrlArgumentErrorIsJson) {
  auto result = test::run_cli({"open_url", R"({"url":5})"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out,
            "{\"error\":\"invalid args `url` for command `open_url`: invalid type: number, "
            "expected a string\"}\n");
}

TEST(Cli, UsageErrorsExitTwo) {
  // Each list breaks the usage in a different way: no command, a flag without its value, an
  // unknown flag, arguments that are a JSON array, arguments that are not JSON, and one argument
  // too many.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"--client-dir"},
                                                                {"--bogus", "x", "check_updates"},
                                                                {"check_updates", "[1]"},
                                                                {"check_updates", "{not json"},
                                                                {"check_updates", "{}", "extra"}}) {
    auto result = test::run_cli(args);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
}

}  // namespace
}  // namespace vandel
