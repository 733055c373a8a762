#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.hpp"
#include "common/result.hpp"

namespace vandel {

struct PatchEntry {
  std::uint32_t id = 0;
  std::string file;
  std::string description;
};

struct VersionInfo {
  std::uint32_t latest = 0;
  std::vector<PatchEntry> patches;
};

// Downloads <patch base URL>/version.json afresh and reads it strictly.
Result<VersionInfo> fetch_manifest(const Config& config);

}  // namespace vandel
