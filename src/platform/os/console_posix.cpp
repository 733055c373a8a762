/*
 * Arguments are used exactly as the system passed them, and standard output needs no mode change
 * here.
 */
#include "platform/os/console.hpp"

namespace vandel::os {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void set_binary_stdout() {}

}  // namespace vandel::os
