#pragma once

#include <string_view>

#include "common/result.hpp"
#include "platform/os/folder.hpp"
#include "common/app_handle.hpp"

namespace vandel {

// The part of an entry's name after its first "/" (the archive's top-level folder dropped);
// a name without "/" is used whole.
std::string_view path_below_top_folder(std::string_view entry_name);

// Unpacks the downloaded archive (the partial file) over the client folder, then deletes
// the partial file, records patch level 0 and reports the client installed. Entries whose
// path is empty, would leave the client folder or holds a NUL byte are skipped silently; a
// later entry replaces an earlier one with the same path. Each file replaces its old self
// only once it is whole and checked. On failure the files extracted so far stay; the
// partial file stays too unless its own bytes are at fault (no valid archive, a refused
// entry, damaged content), so the next attempt downloads it afresh.
Status extract_client_archive(AppHandle& app, const os::Folder& client);

}  // namespace vandel
