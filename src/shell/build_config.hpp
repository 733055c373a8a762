#pragma once

#include "common/config.hpp"

namespace vandel {

// The configuration the patcher runs with: the build's settings, client folder unset.
Config build_config();

}  // namespace vandel
