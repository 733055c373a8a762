#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.hpp"

namespace vandel::admin {

Status create_secret_key_file(const std::filesystem::path& path, std::string_view contents) {
  // Created with its final permissions: the key is never readable by others, even briefly.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return make_error("cannot create " + path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return make_error("cannot write " + path.string() + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return make_error("cannot write " + path.string());
  return {};
}

}  // namespace vandel::admin
