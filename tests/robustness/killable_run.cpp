/*
 * Runs vandel-cli with its stdout on a pipe while an inotify Watcher follows changes below the
 * watched folder. A poll loop reads both, adding stdout lines and file changes to one event
 * counter and noting the event number of the first line containing mark. Once the counter reaches
 * kill_after the child gets SIGKILL; past 120 s it is killed and the test fails. The Watcher is
 * set up before the spawn so the child's first changes are seen.
 */
#include "killable_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <system_error>

extern char** environ;

namespace vandel::test {
namespace {

// The changes counted as events; opens and reads are left out, so reading files does not move the
// count.
constexpr std::uint32_t kWatchedChanges =
    IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE;

class Watcher {
 public:
  // The root and every folder below it that is not a symlink are watched; an iteration error ends
  // the walk early without failing.
  explicit Watcher(const std::filesystem::path& root) : fd_(::inotify_init1(IN_CLOEXEC)) {
    add(root);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory() && !it->is_symlink()) add(it->path());
    }
  }
  ~Watcher() { ::close(fd_); }
  int fd() const { return fd_; }

  // Reads what is queued; returns the number of events. New folders are watched too
  // (what was written in one before its watch came is not counted).
  std::size_t drain() {
    alignas(inotify_event) char buffer[16384];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return 0;
    std::size_t count = 0;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_CREATE) && (event->mask & IN_ISDIR) && event->len > 0) {
        if (auto parent = folders_.find(event->wd); parent != folders_.end()) {
          add(parent->second / event->name);
        }
      }
      if (event->mask & kWatchedChanges) ++count;
      // Each record is the fixed header followed by len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return count;
  }

 private:
  void add(const std::filesystem::path& folder) {
    // IN_ONLYDIR makes the watch fail on anything but a folder; a failed watch is silently
    // skipped.
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchedChanges | IN_ONLYDIR);
    if (wd >= 0) folders_[wd] = folder;
  }

  int fd_;
  std::map<int, std::filesystem::path> folders_;
};

}  // namespace

KillableRun run_cli_until(const std::vector<std::string>& args,
                          const std::filesystem::path& watched, std::size_t kill_after,
                          const std::string& mark) {
  KillableRun run;
  Watcher watcher(watched);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2";
    return run;
  }
  // The smallest pipe keeps the program from running far ahead of what was read.
  (void)::fcntl(out[0], F_SETPIPE_SZ, 4096);

  std::vector<std::string> argv{VANDEL_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdout goes to the pipe; stderr stays the test's own.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  // raw[0] is a path run as given; posix_spawn does not search PATH.
  const int spawned = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ADD_FAILURE() << "posix_spawn: " << spawned;
    return run;
  }

  std::string pending;
  bool sent_kill = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Ends when stdout closes, the kill is sent, or the deadline passes.
  for (bool open = true; open && !sent_kill;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "vandel-cli still running after 120 s";
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {watcher.fd(), POLLIN, 0}};
    // The 1 s timeout lets the deadline be checked while nothing happens; a poll error also just
    // loops.
    if (::poll(fds, 2, 1000) <= 0) continue;
    if (fds[1].revents & POLLIN) run.events += watcher.drain();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
      } else {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          run.lines.push_back(pending.substr(0, end));
          pending.erase(0, end + 1);
          ++run.events;
          // Only the first matching line is recorded, numbered by the event count including that
          // line.
          if (!mark.empty() && run.first_line == 0 &&
              run.lines.back().find(mark) != std::string::npos) {
            run.first_line = run.events;
          }
        }
      }
    }
    // Checked once per poll round, so a batch of events can carry the count past kill_after before
    // the kill.
    if (run.events >= kill_after) sent_kill = ::kill(pid, SIGKILL) == 0;
  }
  // After a timeout the child is still killed, so waitpid below cannot block on it.
  if (!sent_kill && std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that had already ended when the signal went out was not killed by it.
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return run;
}

}  // namespace vandel::test
