#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace vandel {

// Extracts a patch archive held in memory over `folder`, entry by entry in the central
// directory's order, each at folder / its whole name. Names that would leave the folder
// are skipped; a folder that cannot be made is ignored. The first refused entry or failed
// file ends the extraction with that error; files written before it stay.
Status extract_patch(std::string_view archive_bytes, const std::filesystem::path& folder);

}  // namespace vandel
