#pragma once

#include <cstdint>
#include <string>

namespace vandel {

struct UpdateStatus {
  std::uint32_t latest = 0;
  std::uint32_t local = 0;
  bool needs_install = false;
  std::uint32_t pending = 0;
};

// {"latest":N,"local":N,"needs_install":B,"pending":N}, keys in that order.
std::string to_json(const UpdateStatus& status);

}  // namespace vandel
