#pragma once

#include <filesystem>

#include "common/result.hpp"
#include "platform/zip/archive.hpp"

namespace vandel::zip {

// Writes one file entry at `output`: its parent folders are made (failures ignored, they
// show when the file cannot be created), the file is created or truncated, and the
// content is streamed through an 8 KiB buffer. Errors: the OS text when the file cannot
// be created or written, the reader's text when the content cannot be read (e.g.
// "Invalid checksum"). The file keeps whatever was written before a failure.
Status extract_file(const Entry& entry, const std::filesystem::path& output);

}  // namespace vandel::zip
