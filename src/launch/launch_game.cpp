#include "launch/launch_game.hpp"

#include "platform/os/process.hpp"
#include "state/client_folder.hpp"

namespace vandel {

Status launch_game(const Config& config, AppHandle& app) {
  // Not checked beforehand: the start itself reports a missing or unusable file.
  const auto executable = client_folder(config) / "Vandel.exe";
  auto started = os::spawn_detached(executable);
  if (!started) return started;
  app.request_exit(0);
  return {};
}

}  // namespace vandel
