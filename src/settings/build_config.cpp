/*
 * Fills the run configuration and the product identity from constants compiled into the build,
 * leaving the client folder unset.
 */
#include "settings/build_config.hpp"

#include "build_settings.hpp"

namespace vandel {

Config build_config() {
  Config config;
  config.patch_base_url = build_settings::kPatchBaseUrl;
  config.client_archive_url = build_settings::kClientArchiveUrl;
  config.extra_ca_pem = build_settings::kExtraCaPem;
  config.manifest_public_key = build_settings::kManifestPublicKey;
  return config;
}

// The fields are filled in declaration order: name, version, identifier.
ProductIdentity product_identity() {
  return {build_settings::kProductName, build_settings::kVersion, build_settings::kAppIdentifier};
}

}  // namespace vandel
