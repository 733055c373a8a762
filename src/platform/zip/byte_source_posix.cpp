/*
 * Gives the POSIX versions of the sources and of opening a read-only file. A file source learns
 * its size once from fstat and then serves each range with positioned reads that keep no file
 * offset, so several threads may read one descriptor at once. Both sources refuse any range past
 * the end with the short-file error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/os_error.hpp"
#include "platform/zip/byte_source.hpp"
#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {

Result<std::span<const std::uint8_t>> MemorySource::read(std::uint64_t offset, std::size_t length,
                                                         std::span<std::uint8_t>) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    return errors::io(errors::kShortFile);
  }
  const auto* start = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + offset;
  return std::span<const std::uint8_t>(start, length);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from passing to child processes started by exec.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(os::last_os_error_text());
  return ReadOnlyFile(fd);
}

Result<std::unique_ptr<FileSource>> FileSource::make(ReadOnlyFile file) {
  struct stat info {};
  // Only a regular file is accepted; a directory, pipe or device gets the EISDIR error code.
  if (::fstat(file.descriptor(), &info) != 0) return errors::io_code(errno);
  if (!S_ISREG(info.st_mode)) return errors::io_code(EISDIR);
  auto size = static_cast<std::uint64_t>(info.st_size);
  return std::unique_ptr<FileSource>(new FileSource(std::move(file), size));
}

Result<std::span<const std::uint8_t>> FileSource::read(std::uint64_t offset, std::size_t length,
                                                       std::span<std::uint8_t> scratch) const {
  // Bounds are checked against the size taken at open, not the file's current size.
  if (offset > size_ || length > size_ - offset || length > scratch.size()) {
    return errors::io(errors::kShortFile);
  }
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop continues from the byte it reached until
  // the whole range is in scratch.
  while (done < length) {
    ssize_t got = ::pread(file_.descriptor(), scratch.data() + done, length - done,
                          static_cast<off_t>(offset + done));
    if (got < 0) {
      // A signal that interrupts the call is no error; the same part is read again.
      if (errno == EINTR) continue;
      return errors::io_code(errno);
    }
    if (got == 0) return errors::io(errors::kShortFile);  // the file shrank since it was opened
    done += static_cast<std::size_t>(got);
  }
  return std::span<const std::uint8_t>(scratch.data(), length);
}

}  // namespace vandel::zip
