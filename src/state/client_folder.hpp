#pragma once

#include <filesystem>

#include "common/config.hpp"
#include "common/result.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

// The folder that holds the client: the configured one, else the running executable's
// folder, else ".". Worked out afresh on every call.
std::filesystem::path client_folder(const Config& config);

// The client folder opened as the anchor for everything written in it (the path may pass
// through links; nothing below it does). Fails with the OS text.
Result<os::Folder> open_client_folder(const Config& config);

}  // namespace vandel
