// vandel-cli killed outright (SIGKILL: no chance to flush or clean up) at seeded points of
// an install (download and extraction) and of an apply of three patches. After each kill
// every file of the client folder holds its content from before the run or from after an
// uninterrupted one, never something between; the next run completes, and the folder then
// equals the one an uninterrupted run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zip_writer.hpp"
#include "https_server.hpp"
#include "install_fixture.hpp"
#include "killable_run.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"
#include "tree_snapshot.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Fixed, so a failure can be replayed; each trial prints its kill point.
constexpr std::uint32_t kSeed = 20261216;
constexpr int kKillsPerCommand = 10;

const std::string kOk = R"({"ok":null})";

bool is_staged_temporary(const std::string& path) {
  return fs::path(path).filename().string().rfind(".vandel-staged-", 0) == 0;
}

// Files of a tree as path -> content (folders left out).
Tree files_of(const Tree& tree) {
  Tree files;
  for (const auto& [path, value] : tree) {
    if (value.rfind("file: ", 0) == 0) files[path] = value.substr(6);
  }
  return files;
}

void write_tree(const fs::path& root, const Tree& files) {
  for (const auto& [path, content] : files) write_file(root / path, content);
}

// A file checked against the contents it may rightly hold (nullopt: absent).
void expect_one_of(const std::string& path, const std::optional<std::string>& found,
                   const std::vector<std::optional<std::string>>& allowed) {
  const bool ok = std::find(allowed.begin(), allowed.end(), found) != allowed.end();
  EXPECT_TRUE(ok) << path << " holds "
                  << (found ? std::to_string(found->size()) + " bytes" : "nothing")
                  << ", which no state of the run gives it";
}

std::optional<std::string> content_of(const Tree& files, const std::string& path) {
  const auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

// Where the kills landed, printed and recorded: the proof is only as good as its spread.
struct Landings {
  int temporaries = 0;  // a file was being written (a staged temporary is left)
  int partial = 0;      // the download had bytes on disk
  int none = 0;         // nothing half-done on disk
  void count(const Tree& files) {
    bool staged = false;
    for (const auto& [path, content] : files) staged |= is_staged_temporary(path);
    const auto part = files.find("Vandel.zip.tmp");
    if (staged) {
      ++temporaries;
    } else if (part != files.end() && !part->second.empty()) {
      ++partial;
    } else {
      ++none;
    }
  }
  void report() const {
    const std::string text = "kills left: a staged temporary " + std::to_string(temporaries) +
                             ", a partial download " + std::to_string(partial) + ", neither " +
                             std::to_string(none);
    testing::Test::RecordProperty("landings", text);
    std::cout << text << "\n";
  }
};

class KilledRuns : public testing::Test {
 protected:
  KilledRuns() { ca_file = server.write_ca(dir / "ca.pem").string(); }

  void reset_client(const Tree& files) {
    fs::remove_all(client);
    fs::create_directories(client);
    write_tree(client, files);
  }

  // Kills the run at its `kill_after`th event; when it ends first (events coalesce on a
  // loaded machine), tries again from `start` with earlier points, a bounded number of times.
  void kill_run(const std::vector<std::string>& args, const Tree& start, std::size_t kill_after) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      reset_client(start);
      SCOPED_TRACE("kill after event " + std::to_string(kill_after));
      if (run_cli_until(args, client, kill_after).killed) return;
      kill_after = std::max<std::size_t>(1, kill_after / 2);
    }
    FAIL() << "every run ended before it could be killed";
  }

  HttpsServer server;
  TempDir dir;
  fs::path client = dir / "client";
  std::string ca_file;
  std::mt19937 random{kSeed};
  Landings landings;
};

TEST_F(KilledRuns, InstallKilledInDownloadAndExtraction) {
  // An older client is in the folder: some files the archive replaces, one it lacks.
  const Tree old_files = {{"Vandel.exe", "old game"},
                          {"data.grf", pattern_bytes(200'000, 1)},
                          {"data/map01.rsw", "old map"},
                          {"keep.txt", "not in the archive"},
                          {"version.txt", "5"}};
  std::vector<ZipEntrySpec> entries = {
      {.name = "Vandel/"},
      {.name = "Vandel/Vandel.exe", .data = pattern_bytes(300 * 1024, 2)},
      {.name = "Vandel/data.grf", .data = pattern_bytes(3 * 1024 * 1024, 3)},
      {.name = "Vandel/DATA.ini", .data = "[Data]\nfile=data.grf\n"},
      {.name = "Vandel/data/map01.rsw", .data = pattern_bytes(700 * 1024, 4)},
      {.name = "Vandel/BGM/01.mp3", .data = pattern_bytes(1536 * 1024, 5)}};
  for (int i = 0; i < 8; ++i) {
    entries.push_back({.name = "Vandel/data/texture/" + std::to_string(i) + ".bmp",
                       .data = pattern_bytes(128 * 1024, 10 + i)});
  }
  const std::string archive = make_zip(entries);
  // Trickled in pieces, so kills land in the download; a resume answers the Range.
  server.route("/Vandel.zip", Reply{.headers = {{"ETag", "\"v1\""}},
                                    .body = archive,
                                    .honor_range = true,
                                    .chunk_size = 128 * 1024,
                                    .chunk_delay = std::chrono::milliseconds(1)});
  const std::vector<std::string> args = {
      "--client-dir", client.string(), "--client-url",  server.base_url() + "/Vandel.zip",
      "--ca-file",    ca_file,         "install_client"};

  reset_client(old_files);
  const auto whole = run_cli_until(args, client, kNeverKill, "Extraindo arquivos...");
  ASSERT_FALSE(whole.killed);
  ASSERT_EQ(whole.lines.back(), kOk);
  ASSERT_GT(whole.first_line, 1u);
  const Tree reference = snapshot(client);
  const Tree new_files = files_of(reference);
  ASSERT_EQ(new_files.at("data.grf"), entries[2].data);

  for (int trial = 0; trial < kKillsPerCommand; ++trial) {
    // Alternately in the download and in the extraction.
    const bool in_download = trial % 2 == 0;
    const std::size_t first = in_download ? 1 : whole.first_line;
    const std::size_t last = in_download ? whole.first_line - 1 : whole.events * 9 / 10;
    const std::size_t kill_after = std::uniform_int_distribution<std::size_t>(first, last)(random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", kill after event " +
                 std::to_string(kill_after) + (in_download ? " (download)" : " (extraction)"));
    kill_run(args, old_files, kill_after);

    const Tree now = files_of(snapshot(client));
    landings.count(now);
    for (const auto& [path, content] : now) {
      if (is_staged_temporary(path)) continue;  // the next run removes them
      if (path == "Vandel.zip.tmp") {
        EXPECT_TRUE(archive.compare(0, content.size(), content) == 0 &&
                    content.size() <= archive.size())
            << "the partial file is no prefix of the archive";
      } else if (path == "Vandel.zip.tmp.validator") {
        expect_one_of(path, content, {"", "\"v1\""});
      } else if (path == "version.txt") {
        // Rewritten in place: a kill between truncating and writing leaves it empty.
        expect_one_of(path, content,
                      {content_of(old_files, path), content_of(new_files, path), ""});
      } else {
        expect_one_of(path, content, {content_of(old_files, path), content_of(new_files, path)});
      }
    }
    for (const auto& [path, content] : old_files) {
      EXPECT_TRUE(now.count(path)) << path << " was lost";
    }

    const auto finished = lines_of(run_cli(args).out);
    ASSERT_FALSE(finished.empty());
    ASSERT_EQ(finished.back(), kOk);
    EXPECT_TRUE(snapshot(client) == reference) << "the folder differs from an uninterrupted run";
  }
  landings.report();
}

TEST_F(KilledRuns, ApplyOfThreePatchesKilledAnywhere) {
  const Tree installed = {{"Vandel.exe", pattern_bytes(100'000, 20)},
                          {"data.grf", pattern_bytes(400'000, 21)},
                          {"DATA.ini", "[Data]"},
                          {"keep.txt", "no patch names me"},
                          {"version.txt", "0"}};
  // Each patch rewrites data.grf and adds files of its own; the second replaces the game.
  std::vector<std::vector<ZipEntrySpec>> patches(3);
  for (int p = 0; p < 3; ++p) {
    const auto tag = static_cast<std::uint32_t>(100 * (p + 1));
    patches[p] = {
        {.name = "data.grf", .data = pattern_bytes(1024 * 1024, tag)},
        {.name = "p" + std::to_string(p + 1) + ".txt", .data = "patch " + std::to_string(p + 1)},
        {.name = "data/sprite/"},
        {.name = "data/sprite/" + std::to_string(p + 1) + ".spr",
         .data = pattern_bytes(600 * 1024, tag + 1)},
        {.name = "data/shared.txt", .data = pattern_bytes(300 * 1024, tag + 2)}};
  }
  patches[1].push_back({.name = "Vandel.exe", .data = pattern_bytes(500 * 1024, 250)});

  // The folder's files after each level: the installed client, then each patch over it.
  std::vector<Tree> levels = {installed};
  for (const auto& patch : patches) {
    Tree next = levels.back();
    for (const auto& entry : patch) {
      if (entry.name.back() != '/') next[entry.name] = entry.data;
    }
    levels.push_back(next);
  }

  server.route("/patches/version.json", Reply{.body = R"({"latest":3,"patches":[
      {"id":1,"file":"p1.zip","description":"um"},
      {"id":2,"file":"p2.zip","description":"dois"},
      {"id":3,"file":"p3.zip","description":"três"}]})"});
  for (int p = 0; p < 3; ++p) {
    server.route("/patches/p" + std::to_string(p + 1) + ".zip",
                 Reply{.body = make_zip(patches[p]),
                       .chunk_size = 128 * 1024,
                       .chunk_delay = std::chrono::milliseconds(1)});
  }
  const std::vector<std::string> args = {
      "--client-dir", client.string(), "--patch-url",  server.base_url() + "/patches",
      "--ca-file",    ca_file,         "apply_updates"};

  reset_client(installed);
  const auto whole = run_cli_until(args, client, kNeverKill);
  ASSERT_FALSE(whole.killed);
  ASSERT_EQ(whole.lines.back(), kOk);
  const Tree reference = snapshot(client);
  Tree expected_files = levels[3];
  expected_files["version.txt"] = "3";
  expected_files["Vandel.lock"] = "";
  ASSERT_TRUE(files_of(reference) == expected_files);

  for (int trial = 0; trial < kKillsPerCommand; ++trial) {
    const std::size_t kill_after =
        std::uniform_int_distribution<std::size_t>(1, whole.events * 9 / 10)(random);
    SCOPED_TRACE("trial " + std::to_string(trial));
    kill_run(args, installed, kill_after);

    // The level names the last patch completed; files are at that level or at the next
    // (the patch being applied). An emptied level (rewritten in place) allows any.
    const Tree now = files_of(snapshot(client));
    landings.count(now);
    const std::string level_text = now.count("version.txt") ? now.at("version.txt") : "";
    std::vector<std::size_t> allowed_levels;
    if (level_text.empty()) {
      allowed_levels = {0, 1, 2, 3};
    } else {
      const std::size_t level = std::stoul(level_text);
      ASSERT_LE(level, 3u);
      allowed_levels = {level, std::min<std::size_t>(level + 1, 3)};
    }
    std::set<std::string> paths;
    for (const auto& [path, content] : now) paths.insert(path);
    for (const auto& [path, content] : levels[3]) paths.insert(path);
    for (const auto& path : paths) {
      if (is_staged_temporary(path) || path == "version.txt" || path == "Vandel.lock") continue;
      std::vector<std::optional<std::string>> allowed;
      for (const auto level : allowed_levels) allowed.push_back(content_of(levels[level], path));
      expect_one_of(path, content_of(now, path), allowed);
    }

    const auto finished = lines_of(run_cli(args).out);
    ASSERT_FALSE(finished.empty());
    ASSERT_EQ(finished.back(), kOk);
    EXPECT_TRUE(snapshot(client) == reference) << "the folder differs from an uninterrupted run";
  }
  landings.report();
}

}  // namespace
}  // namespace vandel::test
