/*
 * Selects the manifest entries whose id is above the local patch level and copies them in manifest
 * order.
 */
#include "updates/pending_patches.hpp"

namespace vandel {

std::vector<PatchEntry> pending_patches(const VersionInfo& manifest, std::uint32_t level) {
  std::vector<PatchEntry> pending;
  for (const auto& patch : manifest.patches) {
    if (patch.id > level) pending.push_back(patch);
  }
  return pending;
}

}  // namespace vandel
