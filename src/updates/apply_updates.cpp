#include "updates/apply_updates.hpp"

namespace vandel {

Status apply_updates(const Config&, AppHandle&) {
  return make_error("apply_updates is not available in this build");
}

}  // namespace vandel
