#include "install/install_client.hpp"

namespace vandel {

Status install_client(const Config&, AppHandle&) {
  return make_error("install_client is not available in this build");
}

}  // namespace vandel
