/*
 * Builds HTTP client options from the defaults plus both extra certificate settings in the
 * configuration.
 */
#include "state/http_options.hpp"

namespace vandel {

http::ClientOptions default_http_options(const Config& config) {
  http::ClientOptions options;
  options.extra_ca_file = config.extra_ca_file;
  options.extra_ca_pem = config.extra_ca_pem;
  return options;
}

}  // namespace vandel
