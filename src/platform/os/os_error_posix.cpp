#include "platform/os/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace vandel::os {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text = message ? message : "Unknown error";
  text += " (os error ";
  text += std::to_string(code);
  text += ")";
  return text;
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

}  // namespace vandel::os
