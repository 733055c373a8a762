#pragma once

#include <filesystem>
#include <string_view>

#include "common/config.hpp"
#include "common/result.hpp"
#include "common/app_handle.hpp"

namespace vandel {

// The part of an entry's name after its first "/" (the archive's top-level folder dropped);
// a name without "/" is used whole.
std::string_view path_below_top_folder(std::string_view entry_name);

// Unpacks the downloaded archive over the client folder, then deletes the partial file,
// records patch level 0 and reports the client installed. Entries whose path is empty or
// would leave the client folder are skipped silently; a later entry overwrites an earlier
// one with the same path. On failure the partial file and everything extracted so far stay.
Status extract_client_archive(const Config& config, AppHandle& app,
                              const std::filesystem::path& partial_file,
                              const std::filesystem::path& client_folder);

}  // namespace vandel
