#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run_process.hpp"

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
  std::unique_ptr<Child> server_;
  std::string name_;
};

// Runs a program on the display to its end and answers its standard output.
std::string run_on_display(const std::vector<std::string>& argv, const std::string& display);

}  // namespace vandel::test
