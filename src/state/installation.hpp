#pragma once

#include "common/config.hpp"

namespace vandel {

// True when Vandel.exe, data.grf and DATA.ini all exist in the client folder (any kind of
// entry counts), tested in that order and stopping at the first missing, and no partial
// download (Vandel.zip.tmp) is left: an install that did not finish is no install.
bool is_client_installed(const Config& config);

}  // namespace vandel
