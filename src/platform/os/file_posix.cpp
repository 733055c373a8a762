/*
 * Implements OutputFile and ReadOnlyFile over POSIX descriptors held in UniqueHandle. Each open
 * adds O_CLOEXEC, and each failure carries the errno text. Writes and positional reads loop over
 * short transfers and retry on EINTR. regular_size checks the open descriptor, while file_length
 * stats a path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/file.hpp"
#include "platform/os/os_error.hpp"

namespace vandel::os {
namespace {

int fd_of(const UniqueHandle& handle) {
  return static_cast<int>(handle.get());
}

Result<UniqueHandle> open_path(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec; `mode` applies only when
  // O_CREAT makes a new file, and it is reduced by the umask.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return make_error(last_os_error_text());
  return UniqueHandle(fd);
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, bool executable) {
  // An existing file keeps its permissions, because the mode is used only when the file is
  // created.
  auto handle = open_path(path, O_WRONLY | O_CREAT | O_TRUNC, executable ? 0777 : 0666);
  if (!handle) return std::move(handle).take_error();
  return OutputFile(std::move(*handle));
}

Result<OutputFile> OutputFile::open_append(const std::filesystem::path& path) {
  auto handle = open_path(path, O_WRONLY | O_APPEND);
  if (!handle) return std::move(handle).take_error();
  return OutputFile(std::move(*handle));
}

Status OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_of(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    // write may take fewer bytes than asked, so the rest is sent again; for example, 100 bytes
    // with 60 accepted leaves 40 for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status OutputFile::close() {
  if (!handle_.valid()) return {};
  // The handle is released before closing, so its owner never closes it a second time. EINTR
  // counts as closed: the descriptor is no longer held, so it is not closed again.
  int fd = static_cast<int>(handle_.release());
  if (::close(fd) != 0 && errno != EINTR) return make_error(last_os_error_text());
  return {};
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  auto handle = open_path(path, O_RDONLY);
  if (!handle) return std::move(handle).take_error();
  return ReadOnlyFile(std::move(*handle));
}

Result<std::uint64_t> ReadOnlyFile::regular_size() const {
  struct stat info {};
  if (::fstat(fd_of(handle_), &info) != 0) return make_error(last_os_error_text());
  // A folder reports EISDIR; pipes, devices and other non-regular kinds report EINVAL.
  if (S_ISDIR(info.st_mode)) return make_error(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return make_error(os_error_text(EINVAL));
  return static_cast<std::uint64_t>(info.st_size);
}

Result<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread reads at an explicit offset and leaves the file position untouched, so the object
    // keeps no position.
    ssize_t got = ::pread(fd_of(handle_), out.data() + done, out.size() - done,
                          static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    // Zero means end of file, and the short count is returned. For example, a 10-byte file read at
    // offset 8 into 4 bytes gets 2, then 0, and returns 2.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<std::uint64_t> file_length(const std::filesystem::path& path) {
  struct stat attributes;
  // stat follows links, so the length is that of the link's target.
  if (::stat(path.c_str(), &attributes) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(attributes.st_size);
}

}  // namespace vandel::os
