#pragma once

#include "common/config.hpp"

namespace vandel {

// The configuration the patcher runs with: the build's settings, client folder unset.
Config build_config();

// Who the application says it is (window shell, task switcher).
struct ProductIdentity {
  const char* name;
  const char* version;
  const char* identifier;
};
ProductIdentity product_identity();

}  // namespace vandel
