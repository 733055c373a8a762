#pragma once

#include <functional>
#include <optional>

#include "common/app_handle.hpp"
#include "common/archive_digest.hpp"
#include "common/config.hpp"
#include "common/result.hpp"

namespace vandel {

// Downloads the full-client archive into Vandel.zip.tmp of the client folder (resuming a
// partial one), extracts it there without its top-level folder and records patch level 0.
// Reports progress as patch-progress events; fails with one text for the page.
//
// `expected`, when given, is asked once before the download for what the archive must be;
// its error ends the command, and a digest it names is checked on the complete partial
// file before extraction (see client_integrity.hpp).
using ExpectedClientArchive = std::function<Result<std::optional<ArchiveDigest>>()>;
Status install_client(const Config& config, AppHandle& app,
                      const ExpectedClientArchive& expected = nullptr);

}  // namespace vandel
