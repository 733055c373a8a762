#include "launch/open_url.hpp"

namespace vandel {

Status open_url(const std::string&) {
  return make_error("open_url is not available in this build");
}

}  // namespace vandel
