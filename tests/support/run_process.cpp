/*
 * Starts other programs with posix_spawn for tests, in two ways. run_process runs one to its end,
 * reading its stdout and stderr through pipes with poll. Child leaves one running, with its output
 * sent to files or /dev/null, and reaps it in wait or kill. Both build NUL-terminated argv and
 * environment arrays from string vectors that must outlive the spawn call. A Child caches its
 * status once reaped, so it never calls waitpid again on a pid already collected.
 */
#include "run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "temp_dir.hpp"

// The process's own environment, copied entry by entry into each child's environment below.
extern char** environ;

namespace vandel::test {

// A condition already true on the first call returns true without sleeping, and a zero timeout
// still checks it once. The deadline is tested after each failed check, with a 5 ms sleep between
// checks.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Standard input is always /dev/null, so the child reads end of file at once. With no output
// folder, both output streams are also sent to /dev/null.
Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  const bool to_files = !options.output_dir.empty();
  out_path_ = to_files ? options.output_dir / "child.out" : "/dev/null";
  err_path_ = to_files ? options.output_dir / "child.err" : "/dev/null";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The given descriptor becomes descriptor 3 in the child; a negative value adds nothing.
  if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
  std::vector<std::string> env_storage;
  // An unset display keeps every inherited entry, DISPLAY included. A set one drops the inherited
  // DISPLAY, and only a non-empty value adds it back, so "" leaves the child with no DISPLAY.
  for (char** e = environ; *e; ++e) {
    if (!options.display || std::strncmp(*e, "DISPLAY=", 8) != 0) env_storage.emplace_back(*e);
  }
  if (options.display && !options.display->empty()) {
    env_storage.push_back("DISPLAY=" + *options.display);
  }
  // These pointers point into env_storage and argv, which must stay alive and unchanged until
  // posix_spawnp returns.
  std::vector<char*> env;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawnp searches PATH for args[0] and reports failure as its return value rather than in
  // errno, hence strerror(rc).
  const int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

// Kills with SIGKILL and reaps, so a forgotten child is neither left running nor left as a zombie.
// After an earlier wait or kill this does nothing.
Child::~Child() {
  kill();
}

// The status is set at most once, so a later call returns the cached code at once.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Any result other than the pid keeps
    // the loop polling every 2 ms until the deadline.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // An exit code is kept as is, and a signal gives 128 plus its number: a child ended by
      // SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

// Blocks in waitpid until the child ends, so a signal the child catches and survives keeps this
// call waiting.
int Child::kill(int signal) {
  if (!status_) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return *status_;
}

// Reads the whole file at call time; with no output folder, this reads /dev/null and gives "".
std::string Child::out() const {
  return read_file(out_path_);
}
std::string Child::err() const {
  return read_file(err_path_);
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps these descriptors out of the child. The dup2 actions still give it the write
  // ends as descriptors 1 and 2, because the copy made by dup2 does not carry that flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Extra entries replace inherited ones of the same name.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env_storage;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool overridden = false;
    // Each inherited entry is compared with every extra one, so PATH=/x in extra_env drops the
    // inherited PATH. An entry without '=' counts whole as its name.
    for (const auto& extra : options.extra_env) overridden |= name_of(extra) == name_of(entry);
    if (!overridden) env_storage.push_back(std::move(entry));
  }
  for (const auto& e : options.extra_env) env_storage.push_back(e);
  std::vector<char*> env;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);

  pid_t pid;
  // Unlike posix_spawnp, posix_spawn does not search PATH, so argv[0] must be a path.
  int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  // The parent must close its write ends right after the spawn; otherwise the read ends never see
  // end of file and the loop below never ends.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  }

  ProcessResult result;
  // Both pipes are drained together, because reading only one could leave the child blocked once
  // the other pipe's buffer fills.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // A failed poll, such as one interrupted by a signal, is retried. With a -1 timeout, poll
    // otherwise waits as long as needed for data or a hangup.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      // POLLHUP alone still needs a read, which returns 0 once the pipe is empty. A closed slot is
      // set to -1, which poll ignores and this loop skips.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      // A read of 0 (end of file) or an error closes that stream, and the loop ends once both
      // streams are closed.
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  // A descendant that keeps the child's stdout or stderr open holds up the loop above until it
  // closes them too, so reaping waits for that.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only one of exit_code and signal is filled in; a signalled child leaves exit_code at its
  // default.
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ProcessResult run_cli(const std::vector<std::string>& args, const ProcessOptions& options) {
  // VANDEL_CLI_PATH is a macro the build must define, and it becomes argv[0] as given.
  std::vector<std::string> argv{VANDEL_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, options);
}

// Empty lines inside the text are kept, and a trailing newline adds no empty last line: "a\n\nb\n"
// gives "a", "", "b", and "" gives no lines. A "\r" before a newline stays in the line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vandel::test
