#include "x_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "temp_dir.hpp"

extern char** environ;

namespace vandel::test {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& out_path, const std::string& err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> env_storage;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_storage.emplace_back(*e);
  }
  if (!display.empty()) env_storage.push_back("DISPLAY=" + display);
  std::vector<char*> env;
  for (auto& e : env_storage) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  // Spread the search by process id so parallel tests rarely contend.
  const int first = 200 + static_cast<int>(getpid() % 500);
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int n = first + attempt;
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
    std::string display = ":";  // appended, not ":" + ..., for g++ 12's false -Wrestrict at -O3
    display += std::to_string(n);
    pid_t pid = spawn({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, "",
                      "/dev/null", "/dev/null");
    for (int i = 0; i < 100; ++i) {
      if (std::filesystem::exists(socket)) {
        pid_ = pid;
        name_ = display;
        return;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the number to someone else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ < 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  throw std::runtime_error("no free X display for Xvfb");
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Child::Child(const std::vector<std::string>& argv, const std::string& display,
             const std::filesystem::path& output_dir)
    : out_path_(output_dir / "child.out"), err_path_(output_dir / "child.err") {
  pid_ = spawn(argv, display, out_path_.string(), err_path_.string());
}

Child::~Child() {
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string Child::out() const {
  return read_file(out_path_);
}
std::string Child::err() const {
  return read_file(err_path_);
}

std::string run_on_display(const std::vector<std::string>& argv, const std::string& display) {
  TempDir dir;
  Child child(argv, display, dir.path());
  if (!child.wait(std::chrono::seconds(20))) throw std::runtime_error(argv[0] + " hung");
  return child.out();
}

}  // namespace vandel::test
