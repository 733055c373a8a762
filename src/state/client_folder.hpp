#pragma once

#include <filesystem>

#include "common/config.hpp"

namespace vandel {

// The folder that holds the client: the configured one, else the running executable's
// folder, else ".". Worked out afresh on every call.
std::filesystem::path client_folder(const Config& config);

}  // namespace vandel
