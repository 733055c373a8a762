// Double fork: the intermediate child exits at once and is reaped here, so the program
// is re-parented to init (or the session's subreaper) and never becomes our zombie. A
// close-on-exec pipe carries exec's errno back; end of file on it means exec succeeded.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/os_error.hpp"
#include "platform/os/process.hpp"

extern char** environ;

namespace vandel::os {
namespace {

// Only async-signal-safe calls below: the patcher has other threads when it forks.
[[noreturn]] void report_and_exit(int status_fd, int error) {
  ssize_t written;
  do {
    written = ::write(status_fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  ::_exit(127);
}

[[noreturn]] void exec_in_grandchild(const char* path, char* const argv[], int status_fd) {
  // Exec keeps ignored signals and the blocked mask; the game should start from defaults,
  // not from whatever our threads and libraries set up.
  sigset_t all;
  ::sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  // Our descriptors (sockets, open downloads, the display) are none of the game's
  // business; only the standard handles pass. Failure (old kernel) is not fatal.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(path, argv, environ);
  report_and_exit(status_fd, errno);
}

int read_exec_status(int status_fd) {
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status_fd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return 0;
  if (got == static_cast<ssize_t>(sizeof error)) return error;
  return got < 0 ? errno : EIO;
}

}  // namespace

Status spawn_detached(const std::filesystem::path& executable) {
  const std::string path = executable.string();
  // A path cut short at an embedded NUL would name some other file.
  if (path.empty() || path.find('\0') != std::string::npos)
    return make_error(os_error_text(EINVAL));

  // Everything the children need is built before forking: no allocation after it.
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return make_error(last_os_error_text());

  const pid_t intermediate = ::fork();
  if (intermediate < 0) {
    const int error = errno;
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return make_error(os_error_text(error));
  }
  if (intermediate == 0) {
    ::close(status_pipe[0]);
    const pid_t game = ::fork();
    if (game < 0) report_and_exit(status_pipe[1], errno);
    if (game == 0) exec_in_grandchild(path.c_str(), argv, status_pipe[1]);
    ::_exit(0);
  }

  ::close(status_pipe[1]);
  const int error = read_exec_status(status_pipe[0]);
  ::close(status_pipe[0]);
  int wait_status = 0;
  while (::waitpid(intermediate, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (error != 0) return make_error(os_error_text(error));
  return {};
}

}  // namespace vandel::os
