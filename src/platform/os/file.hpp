#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "platform/os/unique_fd.hpp"

namespace vandel::os {

// A file opened for writing; errors come back as "<message> (os error N)".
class OutputFile {
 public:
  // Creates the file or truncates it to empty. A new file gets execute permission when
  // asked (where the system has such a thing); an existing one keeps its permissions.
  static Result<OutputFile> create(const std::filesystem::path& path, bool executable = false);
  // Opens an existing file for appending, without creating or truncating it.
  static Result<OutputFile> open_append(const std::filesystem::path& path);

  // Writes every byte or fails.
  Status write_all(std::string_view bytes);
  Status close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

// Length of a file, when it exists and can be asked.
std::optional<std::uint64_t> file_length(const std::filesystem::path& path);

// Creates a folder and its missing parents; failures are the caller's to ignore.
void create_folders(const std::filesystem::path& path);

}  // namespace vandel::os
