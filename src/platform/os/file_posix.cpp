#include "platform/os/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/os_error.hpp"

namespace vandel::os {

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, bool executable) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, executable ? 0777 : 0666);
  if (fd < 0) return make_error(last_os_error_text());
  return OutputFile(fd);
}

Result<OutputFile> OutputFile::open_append(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return make_error(last_os_error_text());
  return OutputFile(fd);
}

Status OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status OutputFile::close() {
  if (fd_.get() < 0) return {};
  int fd = fd_.release();
  if (::close(fd) != 0 && errno != EINTR) return make_error(last_os_error_text());
  return {};
}

std::optional<std::uint64_t> file_length(const std::filesystem::path& path) {
  struct stat attributes;
  if (::stat(path.c_str(), &attributes) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(attributes.st_size);
}

void create_folders(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

}  // namespace vandel::os
