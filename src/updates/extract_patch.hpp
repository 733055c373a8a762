#pragma once

#include <string_view>

#include "common/result.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

// Extracts a patch archive held in memory over `folder`, entry by entry in the central
// directory's order, each at folder / its whole name, never through a link. Names that
// would leave the folder or hold a NUL byte are skipped; a folder that cannot be made is
// ignored. Each file replaces its old self only once it is whole and checked. The first
// refused entry or failed file ends the extraction with that error; files written before
// it stay.
Status extract_patch(std::string_view archive_bytes, const os::Folder& folder);

}  // namespace vandel
