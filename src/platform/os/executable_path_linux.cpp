/*
 * Reads the /proc/self/exe link to get the running program's path; a failed read or an empty
 * result gives nullopt.
 */
#include "platform/os/executable_path.hpp"

#include <system_error>

namespace vandel::os {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace vandel::os
