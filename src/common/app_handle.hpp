#pragma once

#include <string>

namespace vandel {

// The shell's handle to the running application, as commands see it. The window shell
// and the headless driver each implement it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Delivers a named event with a JSON payload to every page. Safe from any thread;
  // may throw when delivery fails.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  // Asks the application to end with this exit code once the current command returns.
  virtual void request_exit(int code) = 0;
};

}  // namespace vandel
