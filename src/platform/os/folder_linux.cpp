// Component by component with O_NOFOLLOW: a link is refused wherever it stands, each step
// is taken from the descriptor of the step before (so nothing can be swapped in between),
// and missing folders are made with mkdirat. This works on every kernel; openat2's
// RESOLVE_NO_SYMLINKS would spare only the loop.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/folder.hpp"
#include "platform/os/os_error.hpp"

namespace vandel::os {
namespace {

constexpr int kEntryFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int fd_of(const UniqueHandle& handle) {
  return static_cast<int>(handle.get());
}

Error os_error(int code) {
  return make_error(os_error_text(code));
}

Error last_error() {
  return make_error(last_os_error_text());
}

bool is_single_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Opens a folder entry of `parent` without following a link; with `create`, makes it first
// when it is missing, and tells through `created` whether it did.
Result<UniqueHandle> open_child_folder(int parent, const std::string& name, bool create,
                                       bool* created = nullptr) {
  for (int attempt = 0;; ++attempt) {
    // A folder opens at once; anything else (a link, a file) takes the slow way below,
    // which tells them apart.
    int fd = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (created) *created = attempt > 0;
      return UniqueHandle(fd);
    }
    if (errno == ENOENT && create && attempt == 0) {
      if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return last_error();
      continue;
    }
    fd = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return last_error();
    UniqueHandle handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return last_error();
    if (S_ISLNK(info.st_mode)) return os_error(ELOOP);
    if (!S_ISDIR(info.st_mode)) return os_error(ENOTDIR);
    if (created) *created = false;
    return handle;  // became a folder in between
  }
}

Result<UniqueHandle> open_child(int folder, std::string_view name, int flags, mode_t mode = 0) {
  if (!is_single_name(name)) return os_error(EINVAL);
  int fd = ::openat(folder, std::string(name).c_str(), flags, mode);
  if (fd < 0) return last_error();
  return UniqueHandle(fd);
}

}  // namespace

Result<Folder> Folder::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  return Folder(UniqueHandle(fd));
}

Result<Folder> Folder::open_folder(std::string_view relative, bool create) const {
  // Each step opens from the one before; only an empty path needs a copy of this handle.
  UniqueHandle current;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (!is_single_name(component)) return os_error(EINVAL);
    const int from = current.valid() ? fd_of(current) : fd_of(handle_);
    auto child = open_child_folder(from, std::string(component), create);
    if (!child) return std::move(child).take_error();
    current = std::move(*child);
  }
  if (!current.valid()) {
    int fd = ::fcntl(fd_of(handle_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return last_error();
    current = UniqueHandle(fd);
  }
  return Folder(std::move(current));
}

Result<Folder> Folder::make_folder(std::string_view name, bool& created) const {
  if (!is_single_name(name)) return os_error(EINVAL);
  auto child = open_child_folder(fd_of(handle_), std::string(name), true, &created);
  if (!child) return std::move(child).take_error();
  return Folder(std::move(*child));
}

Result<OutputFile> Folder::create_file(std::string_view name, bool executable) const {
  auto handle = open_child(fd_of(handle_), name, O_WRONLY | O_CREAT | O_TRUNC | kEntryFlags,
                           executable ? 0777 : 0666);
  if (!handle) return std::move(handle).take_error();
  return OutputFile(std::move(*handle));
}

Result<OutputFile> Folder::open_append(std::string_view name) const {
  auto handle = open_child(fd_of(handle_), name, O_WRONLY | O_APPEND | kEntryFlags);
  if (!handle) return std::move(handle).take_error();
  return OutputFile(std::move(*handle));
}

Result<ReadOnlyFile> Folder::open_read(std::string_view name) const {
  auto handle = open_child(fd_of(handle_), name, O_RDONLY | kEntryFlags);
  if (!handle) return std::move(handle).take_error();
  return ReadOnlyFile(std::move(*handle));
}

std::optional<EntryInfo> Folder::entry_info(std::string_view name) const {
  if (!is_single_name(name)) return std::nullopt;
  struct stat info {};
  if (::fstatat(fd_of(handle_), std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  EntryInfo entry;
  if (S_ISREG(info.st_mode)) {
    entry.kind = EntryKind::regular;
    entry.size = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = EntryKind::folder;
  } else if (S_ISLNK(info.st_mode)) {
    entry.kind = EntryKind::link;
  }
  return entry;
}

Status Folder::remove(std::string_view name) const {
  if (!is_single_name(name)) return os_error(EINVAL);
  const std::string owned(name);
  if (::unlinkat(fd_of(handle_), owned.c_str(), 0) == 0) return {};
  if (errno != EISDIR) return last_error();
  if (::unlinkat(fd_of(handle_), owned.c_str(), AT_REMOVEDIR) != 0) return last_error();
  return {};
}

Result<std::optional<FileLock>> Folder::try_lock(std::string_view name) const {
  // Read-only is enough for flock, and works when the lock file itself is read-only.
  auto handle = open_child(fd_of(handle_), name, O_RDONLY | O_CREAT | kEntryFlags, 0666);
  if (!handle) return std::move(handle).take_error();
  while (::flock(fd_of(*handle), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    if (errno != EINTR) return last_error();
  }
  return std::optional<FileLock>(FileLock(std::move(*handle)));
}

Result<StagedFile> Folder::stage_file(std::string_view name, bool executable) const {
  TemporaryNames names;
  return stage_file(name, executable, names);
}

Result<StagedFile> Folder::stage_file(std::string_view name, bool executable,
                                      TemporaryNames& names) const {
  // Opening the target for writing (without truncating) refuses exactly what writing it in
  // place would refuse; its permissions carry over to the new file.
  if (!is_single_name(name)) return os_error(EINVAL);
  std::optional<mode_t> old_mode;
  if (int fd = ::openat(fd_of(handle_), std::string(name).c_str(), O_WRONLY | kEntryFlags);
      fd >= 0) {
    UniqueHandle target(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return last_error();
    if (S_ISREG(info.st_mode)) old_mode = info.st_mode & 0777;
  } else if (errno != ENOENT) {
    return last_error();
  }

  const mode_t mode = old_mode ? 0600 : (executable ? 0777 : 0666);
  for (int attempt = 0;; ++attempt) {
    std::string temporary = names.next();
    int fd = ::openat(fd_of(handle_), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kEntryFlags,
                      mode);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      return last_error();
    }
    StagedFile staged(*this, std::string(name), std::move(temporary), OutputFile(UniqueHandle(fd)));
    if (old_mode && ::fchmod(fd, *old_mode) != 0) return last_error();
    return staged;
  }
}

void Folder::remove_stale_staged_files() const {
  int fd = ::openat(fd_of(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name.starts_with(StagedFile::kTemporaryPrefix) && item->d_type != DT_DIR) {
      ::unlinkat(fd_of(handle_), item->d_name, 0);
    }
  }
  ::closedir(listing);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)) {}

StagedFile::~StagedFile() {
  if (temporary_.empty()) return;
  (void)file_.close();
  ::unlinkat(fd_of(folder_->handle_), temporary_.c_str(), 0);
}

Status StagedFile::commit() {
  const int folder = fd_of(folder_->handle_);
  Status closed = file_.close();
  if (closed && ::renameat(folder, temporary_.c_str(), folder, name_.c_str()) != 0) {
    closed = last_error();
  }
  if (!closed) return closed;  // the destructor removes the temporary
  temporary_.clear();
  return {};
}

}  // namespace vandel::os
