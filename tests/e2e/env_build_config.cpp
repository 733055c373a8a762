// The end-to-end tests' settings library: the real patcher's main, page and core linked with
// settings taken from the environment, so each test can point it at its own server, port
// and throwaway CA. The identity is the build's, passed in by CMake.
#include <cstdlib>
#include <string>

#include "settings/build_config.hpp"

namespace vandel {
namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Config build_config() {
  Config config;
  config.patch_base_url = env_or_empty("VANDEL_E2E_PATCH_URL");
  config.client_archive_url = env_or_empty("VANDEL_E2E_CLIENT_URL");
  config.extra_ca_file = env_or_empty("VANDEL_E2E_CA_FILE");
  config.manifest_public_key = env_or_empty("VANDEL_E2E_PUBLIC_KEY");
  return config;
}

ProductIdentity product_identity() {
  return {VANDEL_PRODUCT_NAME, VANDEL_PRODUCT_VERSION, VANDEL_APP_IDENTIFIER};
}

}  // namespace vandel
