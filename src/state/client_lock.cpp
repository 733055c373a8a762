/*
 * Turns the folder's try-lock answer into a held lock, a busy error when the answer is empty, or
 * the OS error.
 */
#include "state/client_lock.hpp"

namespace vandel {

Result<os::FileLock> lock_client_folder(const os::Folder& client) {
  auto lock = client.try_lock(kLockFileName);
  if (!lock) return std::move(lock).take_error();
  if (!*lock) return make_error(kFolderBusyText);
  return std::move(**lock);
}

}  // namespace vandel
