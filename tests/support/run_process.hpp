#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vandel::test {

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::filesystem::path working_dir;   // empty: inherit
  std::vector<std::string> extra_env;  // "NAME=value" entries added to ours
};

// Runs a program directly (no shell) and waits for it, capturing both streams.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs vandel-cli with the given arguments.
ProcessResult run_cli(const std::vector<std::string>& args, const ProcessOptions& options = {});

// Splits output into its lines (no trailing empty line).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace vandel::test
