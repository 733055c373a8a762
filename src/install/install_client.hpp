#pragma once

#include "common/config.hpp"
#include "common/result.hpp"
#include "state/app_handle.hpp"

namespace vandel {

Status install_client(const Config& config, AppHandle& app);

}  // namespace vandel
