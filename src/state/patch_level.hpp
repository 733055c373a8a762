#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/config.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

inline constexpr const char* kVersionFileName = "version.txt";

// Lenient reading of version.txt: Unicode white space trimmed, optional "+", leading
// zeros; anything else (bad UTF-8, a BOM, overflow) gives nullopt.
std::optional<std::uint32_t> parse_patch_level(std::string_view text);

// Never fails: 0 on any problem.
std::uint32_t read_patch_level(const Config& config);

// Writes the bare decimal digits, truncating in place; failures are dropped. A link in
// the place of version.txt is never followed: the write then fails, and is dropped too.
void write_patch_level(const Config& config, std::uint32_t level);
// The same in a client folder already open (the one a run holds its lock on).
void write_patch_level(const os::Folder& client, std::uint32_t level);

}  // namespace vandel
