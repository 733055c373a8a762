#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vandel::admin {

// Paths are UTF-8 text in arguments and messages on every system: a plain std::string
// would mean the ANSI code page on Windows.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// Moves `from` over `to` in one step: a reader finds the old file or the new one.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes beside the target and renames over it, so a reader (the web server) sees the old
// file or the new one, never half of one.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

Result<std::string> read_whole_file(const std::filesystem::path& path);

// A new secret key file readable by its owner alone; an existing file is never replaced.
Status create_secret_key_file(const std::filesystem::path& path, std::string_view contents);

// The secret key a key file holds (raw bytes), checked for its length.
Result<std::string> read_secret_key(const std::filesystem::path& path);

}  // namespace vandel::admin

#include "common/archive_digest.hpp"

namespace vandel::admin {

// Length and SHA-256 of a file, read as it streams.
Result<ArchiveDigest> digest_file(const std::filesystem::path& path);

}  // namespace vandel::admin
