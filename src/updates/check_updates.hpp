/*
 * Declares the update check that compares the remote and local patch levels.
 */
#pragma once

#include "common/config.hpp"
#include "common/result.hpp"
#include "updates/update_status.hpp"

namespace vandel {

Result<UpdateStatus> check_updates(const Config& config);

}  // namespace vandel
