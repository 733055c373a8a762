#pragma once

#include <cstdint>
#include <vector>

#include "updates/manifest.hpp"

namespace vandel {

// The entries above the patch level, in the manifest's order: not sorted, duplicates kept,
// so the level ends at whatever id the manifest lists last.
std::vector<PatchEntry> pending_patches(const VersionInfo& manifest, std::uint32_t level);

}  // namespace vandel
