/*
 * POSIX versions of the owner-only create and the replacing rename that files.cpp relies on.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "files.hpp"
#include "files_system.hpp"
#include "platform/os/os_error.hpp"

namespace vandel::admin {

Result<os::OutputFile> create_owner_only_file(const std::filesystem::path& path) {
  // O_CREAT with O_EXCL fails on any existing name, including a symbolic link, and mode 0600 is
  // applied when the file is created, before any byte is written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(errno == EEXIST ? kKeyFileExists : os::last_os_error_text());
  return os::OutputFile(os::UniqueHandle(fd));
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return make_error(os::last_os_error_text());
  return {};
}

}  // namespace vandel::admin
