#pragma once

#include "common/config.hpp"
#include "platform/http/http_client.hpp"

namespace vandel {

// The HTTP client settings every request of the commands starts from: the defaults plus
// the extra certificates the configuration names.
http::ClientOptions default_http_options(const Config& config);

}  // namespace vandel
