#pragma once

#include <filesystem>

#include "common/result.hpp"
#include "platform/os/file.hpp"

// What files.hpp needs from the system, beside replace_file (files_posix.cpp, files_win.cpp).
namespace vandel::admin {

// The error text when the key file is there already.
inline constexpr const char* kKeyFileExists = "it exists already, and a key file is never replaced";

// A new file that only its owner can open, created with those permissions, so the key is
// never readable by others, even briefly. An existing file (or link) is never opened.
Result<os::OutputFile> create_owner_only_file(const std::filesystem::path& path);

}  // namespace vandel::admin
