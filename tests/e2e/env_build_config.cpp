// The end-to-end tests' patcher is the real one (same main, page and core) except for where
// its settings come from: the environment, so each test can point it at its own server,
// port and throwaway CA. Linked ahead of the shell library, this definition is the one used.
#include <cstdlib>
#include <string>

#include "shell/build_config.hpp"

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
  return config;
}

}  // namespace vandel
