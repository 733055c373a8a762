/*
 * Looks up the full-client archive digest in the manifest, but only for builds with a public key.
 * An unkeyed build fetches nothing and gets an empty optional.
 */
#include "updates/client_digest.hpp"

#include "updates/manifest.hpp"

namespace vandel {

Result<std::optional<ArchiveDigest>> expected_client_archive(const Config& config) {
  if (config.manifest_public_key.empty()) return std::optional<ArchiveDigest>{};
  auto manifest = fetch_manifest(config);
  if (!manifest) return std::move(manifest).take_error();
  // The result can still be empty when a signed manifest has no "client" object.
  return std::move(manifest->client);
}

}  // namespace vandel
