/*
 * Starts the game executable detached, then asks the application to exit.
 */
#pragma once

#include "common/config.hpp"
#include "common/result.hpp"
#include "common/app_handle.hpp"

namespace vandel {

Status launch_game(const Config& config, AppHandle& app);

}  // namespace vandel
