#include "x_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "temp_dir.hpp"

namespace vandel::test {

XvfbDisplay::XvfbDisplay() {
  // Xvfb picks a free number itself and writes it to the pipe once it accepts
  // clients, so parallel tests never race for a number nor connect too early.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  try {
    server_ =
        std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten",
                                                         "tcp", "-screen", "0", "1280x800x24"},
                                ChildOptions{.fd3 = fds[1]});
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  // Blocks until the number arrives or Xvfb exits (end of file).
  std::string number;
  char c = 0;
  ssize_t n = 0;
  while ((n = read(fds[0], &c, 1)) == 1 || (n < 0 && errno == EINTR)) {
    if (n == 1 && c == '\n') break;
    if (n == 1) number += c;
  }
  close(fds[0]);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("Xvfb did not start");  // server_ goes with the object
  }
  number.insert(number.begin(), ':');  // not ":" + number: g++ 12's false -Wrestrict
  name_ = std::move(number);
}

XvfbDisplay::~XvfbDisplay() {
  // A terminated server removes its lock and socket files; a killed one would not.
  server_->kill(SIGTERM);
}

std::string run_on_display(const std::vector<std::string>& argv, const std::string& display) {
  TempDir dir;
  Child child(argv, {.output_dir = dir.path(), .display = display});
  if (!child.wait(std::chrono::seconds(20))) throw std::runtime_error(argv[0] + " hung");
  return child.out();
}

}  // namespace vandel::test
