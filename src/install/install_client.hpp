#pragma once

#include "common/config.hpp"
#include "common/result.hpp"
#include "common/app_handle.hpp"

namespace vandel {

// Downloads the full-client archive into Vandel.zip.tmp of the client folder (resuming a
// partial one), extracts it there without its top-level folder and records patch level 0.
// Reports progress as patch-progress events; fails with one text for the page.
Status install_client(const Config& config, AppHandle& app);

}  // namespace vandel
