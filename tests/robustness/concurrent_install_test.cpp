// Two vandel-cli install_client runs started together on one folder: the one that takes
// the folder installs, the other is turned away at once and changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "zip_writer.hpp"
#include "install_fixture.hpp"

namespace vandel::test {
namespace {

using namespace std::chrono_literals;

class ConcurrentInstall : public InstallFixture {};

TEST_F(ConcurrentInstall, SecondRunIsTurnedAwayAndTheFirstInstalls) {
  const std::string grf = pattern_bytes(2 * 1024 * 1024, 31);
  const std::string exe = pattern_bytes(300 * 1024, 32);
  const std::string archive = make_zip({{.name = "Vandel/"},
                                        {.name = "Vandel/data.grf", .data = grf},
                                        {.name = "Vandel/Vandel.exe", .data = exe}});
  // The winner's body waits until the loser has ended, so the two surely overlap whichever
  // of them takes the folder; bounded, so a stuck run cannot hang the server.
  std::promise<void> loser_ended;
  std::shared_future<void> released = loser_ended.get_future().share();
  server.route("/Vandel.zip", [&](const RecordedRequest&) {
    return Reply{.body = archive, .chunk_size = 64 * 1024, .before_body = [released] {
                   released.wait_for(120s);
                 }};
  });

  auto a = std::async(std::launch::async, [this] { return install(); });
  auto b = std::async(std::launch::async, [this] { return install(); });
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (a.wait_for(10ms) != std::future_status::ready &&
         b.wait_for(10ms) != std::future_status::ready) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  }
  loser_ended.set_value();
  std::vector<InstallRun> runs = {a.get(), b.get()};
  if (runs[0].final_line == R"({"ok":null})") std::swap(runs[0], runs[1]);

  const InstallRun& loser = runs[0];
  const InstallRun& winner = runs[1];
  EXPECT_EQ(loser.final_line,
            R"({"error":"Outra instância do patcher está atualizando esta pasta."})");
  EXPECT_EQ(loser.exit_code, 1);
  EXPECT_TRUE(loser.events.empty());
  EXPECT_EQ(winner.final_line, R"({"ok":null})");
  EXPECT_EQ(winner.exit_code, 0);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(read_file(client / "data.grf") == grf);
  EXPECT_TRUE(read_file(client / "Vandel.exe") == exe);
  EXPECT_EQ(names_in(client),
            (std::vector<std::string>{"Vandel.exe", "Vandel.lock", "data.grf", "version.txt"}));
}

}  // namespace
}  // namespace vandel::test
