#include "updates/check_updates.hpp"

#include "state/installation.hpp"
#include "state/patch_level.hpp"
#include "updates/manifest.hpp"
#include "updates/pending_patches.hpp"

namespace vandel {

Result<UpdateStatus> check_updates(const Config& config) {
  // Without a client there is nothing to compare: no network, no version.txt.
  if (!is_client_installed(config)) return UpdateStatus{0, 0, true, 0};

  const std::uint32_t local = read_patch_level(config);
  auto manifest = fetch_manifest(config);
  if (!manifest) return std::move(manifest).take_error();

  const auto pending = static_cast<std::uint32_t>(pending_patches(*manifest, local).size());
  return UpdateStatus{manifest->latest, local, false, pending};
}

}  // namespace vandel
