#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "platform/os/unique_handle.hpp"

// Files opened by path follow links: they are for files outside the client folder. Inside
// it, every file is reached through os::Folder (folder.hpp), which never follows one.
namespace vandel::os {

// A file opened for writing; errors come back as "<message> (os error N)".
class OutputFile {
 public:
  // Creates the file or truncates it to empty. A new file gets execute permission when
  // asked (where the system has such a thing); an existing one keeps its permissions.
  static Result<OutputFile> create(const std::filesystem::path& path, bool executable = false);
  // Opens an existing file for appending, without creating or truncating it.
  static Result<OutputFile> open_append(const std::filesystem::path& path);

  explicit OutputFile(UniqueHandle handle) : handle_(std::move(handle)) {}

  // Writes every byte or fails.
  Status write_all(std::string_view bytes);
  Status close();

 private:
  UniqueHandle handle_;
};

// A file opened for reading. It may be deleted by name while it is open: it is never
// reopened by path, and reads keep no file position (one reader at a time suffices).
class ReadOnlyFile {
 public:
  // Fails with the OS text alone, so callers can put their own prefix in front of it.
  static Result<ReadOnlyFile> open(const std::filesystem::path& path);

  explicit ReadOnlyFile(UniqueHandle handle) : handle_(std::move(handle)) {}

  // The size of a regular file; any other kind of entry (a folder, a pipe) fails.
  Result<std::uint64_t> regular_size() const;
  // Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  UniqueHandle handle_;
};

// Length of a file, when it exists and can be asked.
std::optional<std::uint64_t> file_length(const std::filesystem::path& path);

}  // namespace vandel::os
