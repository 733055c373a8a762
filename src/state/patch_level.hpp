#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/config.hpp"

namespace vandel {

inline constexpr const char* kVersionFileName = "version.txt";

// Lenient reading of version.txt: Unicode white space trimmed, optional "+", leading
// zeros; anything else (bad UTF-8, a BOM, overflow) gives nullopt.
std::optional<std::uint32_t> parse_patch_level(std::string_view text);

// Never fails: 0 on any problem.
std::uint32_t read_patch_level(const Config& config);

// Writes the bare decimal digits, truncating in place; failures are dropped.
void write_patch_level(const Config& config, std::uint32_t level);

}  // namespace vandel
