#pragma once

#include <filesystem>
#include <optional>

namespace vandel::os {

// Full path of the running executable, when the system can tell it.
std::optional<std::filesystem::path> executable_path();

}  // namespace vandel::os
