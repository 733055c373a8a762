/*
 * Resolves where the client lives and opens that folder. It tries the configuration first, then
 * the executable's folder, then the working directory.
 */
#include "state/client_folder.hpp"

#include "platform/os/executable_path.hpp"

namespace vandel {

std::filesystem::path client_folder(const Config& config) {
  if (config.client_dir) return *config.client_dir;
  if (auto exe = os::executable_path(); exe && exe->has_parent_path()) return exe->parent_path();
  return ".";
}

Result<os::Folder> open_client_folder(const Config& config) {
  return os::Folder::open(client_folder(config));
}

}  // namespace vandel
