#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/os/file.hpp"
#include "platform/os/unique_handle.hpp"

// The client folder is writable by others on many machines while the patcher runs with
// administrator rights, so nothing below it is ever reached through a link: a folder is
// opened once, and every name under it is resolved one component at a time relative to
// its handle. A link on the way or at the end fails with the system's "too many levels
// of symbolic links" error (a reparse point on Windows); nothing outside is touched.
//
// Names given to the single-name operations are one component: no separator, not empty,
// not "." or "..". Relative paths use "/" between components; empty and "." components
// are skipped, ".." is refused. Errors are "<message> (os error N)".
namespace vandel::os {

enum class EntryKind { regular, folder, link, other };

struct EntryInfo {
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;  // of a regular file
};

// An exclusive lock on a file, held until destroyed. The system drops it when the
// process dies, so a killed run never leaves the folder locked.
class FileLock {
 public:
  explicit FileLock(UniqueHandle handle) : handle_(std::move(handle)) {}

 private:
  UniqueHandle handle_;
};

class StagedFile;

// Names for the temporaries of StagedFile: drawn from the system's random source once, then
// counted through a bijective mix, so a run that writes thousands of files asks it once.
class TemporaryNames {
 public:
  TemporaryNames() {
    std::random_device random;
    base_ = (std::uint64_t{random()} << 32) ^ random();
  }
  std::string next();

 private:
  std::uint64_t base_ = 0;
  std::uint64_t count_ = 0;
};

class Folder {
 public:
  // Opens an existing folder by path; the path itself may pass through links.
  static Result<Folder> open(const std::filesystem::path& path);

  // The folder at `relative` below this one, making missing folders when `create` is set
  // (an empty path gives this folder again).
  Result<Folder> open_folder(std::string_view relative, bool create) const;
  // The folder `name` below this one, made when missing; `created` tells whether this call
  // made it (and so it holds nothing yet).
  Result<Folder> make_folder(std::string_view name, bool& created) const;

  // Creates the file `name` or truncates it; a new file gets execute permission when asked.
  Result<OutputFile> create_file(std::string_view name, bool executable = false) const;
  // Opens the existing file `name` for appending.
  Result<OutputFile> open_append(std::string_view name) const;
  Result<ReadOnlyFile> open_read(std::string_view name) const;

  // What `name` is, without following a link; nullopt when it does not exist.
  std::optional<EntryInfo> entry_info(std::string_view name) const;
  // Removes `name`: a file, a link (never its target) or an empty folder.
  Status remove(std::string_view name) const;

  // Takes an exclusive lock on the file `name`, creating it empty when missing. Nullopt
  // when someone else holds it: another process, or another open of it in this one.
  Result<std::optional<FileLock>> try_lock(std::string_view name) const;

  // Starts replacing the file `name` (see StagedFile).
  Result<StagedFile> stage_file(std::string_view name, bool executable) const;
  Result<StagedFile> stage_file(std::string_view name, bool executable,
                                TemporaryNames& names) const;
  // Removes what StagedFile left here in a run that was killed before it could clean up.
  void remove_stale_staged_files() const;

 private:
  friend class StagedFile;
  explicit Folder(UniqueHandle handle) : handle_(std::move(handle)) {}
  UniqueHandle handle_;
};

// A file written under a temporary name beside its target and renamed over the target
// by commit(), so a crash, a full disk or a failed write leave the old file whole (or no
// file). Dropped without commit(), the temporary is removed. Before any byte is written
// the target is checked the way writing it in place would: a link, a folder, a read-only
// file or one the system keeps from being written (a running program) fails here with
// that error. The new file keeps the old one's permissions; a new one gets execute
// permission when asked. The folder must outlive this object.
class StagedFile {
 public:
  // Names of temporaries begin with this; remove_stale_staged_files() removes only those.
  static constexpr std::string_view kTemporaryPrefix = ".vandel-staged-";

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  Status write_all(std::string_view bytes) { return file_.write_all(bytes); }
  // Closes the temporary and renames it over the target.
  Status commit();

 private:
  friend class Folder;
  StagedFile(const Folder& folder, std::string name, std::string temporary, OutputFile file)
      : folder_(&folder),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        file_(std::move(file)) {}

  const Folder* folder_;
  std::string name_;
  std::string temporary_;  // empty once committed or moved from
  OutputFile file_;
};

inline std::string TemporaryNames::next() {
  // splitmix64's finaliser: distinct counts give distinct names.
  std::uint64_t x = base_ + 0x9e3779b97f4a7c15ull * ++count_;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  x ^= x >> 31;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(StagedFile::kTemporaryPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(x >> shift) & 0xf];
  return name;
}

}  // namespace vandel::os
