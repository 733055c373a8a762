// Extracts every entry of a zip archive into a folder through an 8 KiB buffer,
// the way the client installer does; for timing against other extractors.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"

namespace {

// Loops because write may accept fewer bytes than asked; any negative return ends it with false,
// leaving errno for the caller's perror.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// Exit code 2 means bad usage and 1 means any open, read or write failure; the first failure ends
// the whole run.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  using vandel::zip::Archive;
  auto archive = Archive::open_path(argv[1]);
  if (!archive) {
    std::fprintf(stderr, "%s\n", archive.error().c_str());
    return 1;
  }
  fs::path folder = argv[2];
  char buffer[8192];
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    auto entry = archive->entry(i);
    if (!entry) {
      std::fprintf(stderr, "%s\n", entry.error().c_str());
      return 1;
    }
    // Names that would land outside the folder are skipped silently rather than failing the run.
    if (vandel::zip::name_leaves_folder(entry->name)) continue;
    fs::path target = folder / entry->name;
    // Directory creation errors are ignored; a missing parent then surfaces as the open failure
    // below.
    std::error_code ignored;
    if (entry->is_directory) {
      fs::create_directories(target, ignored);
      continue;
    }
    fs::create_directories(target.parent_path(), ignored);
    // O_TRUNC makes a later entry with the same path replace an earlier one's bytes.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(target.c_str());
      return 1;
    }
    auto reader = entry->reader();
    for (;;) {
      auto got = reader.read(buffer);
      if (!got) {
        std::fprintf(stderr, "%s: %s\n", entry->name.c_str(), got.error().c_str());
        ::close(fd);
        return 1;
      }
      // A zero count marks the end of the entry's data; each nonzero read is written out whole
      // before the next.
      if (*got == 0) break;
      if (!write_all(fd, buffer, *got)) {
        std::perror(target.c_str());
        ::close(fd);
        return 1;
      }
      bytes += *got;
    }
    ::close(fd);
  }
  // The entry count is the archive's size, so it includes skipped entries and directories; bytes
  // count file data only.
  std::printf("%zu entries, %llu bytes\n", archive->size(), static_cast<unsigned long long>(bytes));
  return 0;
}
