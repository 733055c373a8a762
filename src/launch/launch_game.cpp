#include "launch/launch_game.hpp"

namespace vandel {

Status launch_game(const Config&, AppHandle&) {
  return make_error("launch_game is not available in this build");
}

}  // namespace vandel
