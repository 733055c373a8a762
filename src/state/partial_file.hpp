#pragma once

#include <cstdint>

#include "platform/os/folder.hpp"

namespace vandel {

// The full-client download while it is incomplete or not yet extracted.
inline constexpr const char* kPartialFileName = "Vandel.zip.tmp";

// How many bytes of the archive the partial file holds, to resume from; 0 when there is
// none. Anything else in its place (a link, a folder) is removed first, so the download
// creates a regular file afresh; what cannot be removed shows when it cannot be created.
std::uint64_t partial_file_length(const os::Folder& client);

}  // namespace vandel
