#pragma once

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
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

struct ChildOptions {
  std::filesystem::path output_dir;    // child.out and child.err there; empty: /dev/null
  std::optional<std::string> display;  // DISPLAY for it ("" removes it); unset: ours
  int fd3 = -1;                        // given to it as its descriptor 3
};

// A program that runs on while the test goes on. Its output goes to files (or nowhere),
// so it never blocks on a full pipe; it is killed with the object if still running.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code (128 + the signal when killed), or nullopt when it is still running
  // after the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Sends the signal (if running), waits for the end and answers how it ended.
  int kill(int signal = SIGKILL);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

// Checks the condition every few milliseconds until it holds (true) or the timeout
// passes (false): for what another process does, which no event announces.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs vandel-cli with the given arguments.
ProcessResult run_cli(const std::vector<std::string>& args, const ProcessOptions& options = {});

// Splits output into its lines (no trailing empty line).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace vandel::test
