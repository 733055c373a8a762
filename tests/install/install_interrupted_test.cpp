// A download killed outright (no chance to flush) is continued by the next run, and the
// installed files come out byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "install_fixture.hpp"
#include "run_process.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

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
  Child cli(argv);
  // Two buffers' worth on disk means the body is well under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The error_code form: the file may not exist yet, and must not throw if it goes away.
  const auto partial_size = [this] {
    std::error_code missing;
    const auto size = std::filesystem::file_size(partial(), missing);
    return missing ? 0 : size;
  };
  while (partial_size() < 8u << 20) {
    ASSERT_FALSE(cli.wait(std::chrono::milliseconds(2)))
        << "vandel-cli ended before it could be killed";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  }
  ASSERT_EQ(cli.kill(), 128 + SIGKILL);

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
