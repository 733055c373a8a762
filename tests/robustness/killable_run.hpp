#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace vandel::test {

// A vandel-cli run that is ended with SIGKILL once `kill_after` events have been seen:
// lines on its stdout and changes (create, write, rename, delete) in the watched folder
// and the folders below it, counted together in the order they are read. Where the kill
// lands depends on scheduling; the event count only fixes when it is sent.
struct KillableRun {
  bool killed = false;         // false: the run ended by itself first
  std::size_t events = 0;      // events seen before the kill or the end
  std::size_t first_line = 0;  // event number of the first stdout line matching `mark`
  std::vector<std::string> lines;
};

constexpr std::size_t kNeverKill = std::numeric_limits<std::size_t>::max();

KillableRun run_cli_until(const std::vector<std::string>& args,
                          const std::filesystem::path& watched, std::size_t kill_after,
                          const std::string& mark = {});

}  // namespace vandel::test
