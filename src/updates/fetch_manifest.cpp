#include "updates/manifest.hpp"

namespace vandel {

Result<VersionInfo> fetch_manifest(const Config&) {
  return make_error("builder error");
}

}  // namespace vandel
