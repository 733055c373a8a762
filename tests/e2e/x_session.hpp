#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vandel::test {

// A private X server on a display number it chose itself, stopped with the object.
class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A child process with DISPLAY set as given ("" removes it); stdout and stderr go
// to files so nothing blocks on a full pipe.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& display,
        const std::filesystem::path& output_dir);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code, or nullopt when it is still running after the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

// Runs a program on the display to its end and answers its standard output.
std::string run_on_display(const std::vector<std::string>& argv, const std::string& display);

}  // namespace vandel::test
