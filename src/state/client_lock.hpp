#pragma once

#include "common/result.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

inline constexpr const char* kLockFileName = "Vandel.lock";
inline constexpr const char* kFolderBusyText =
    "Outra instância do patcher está atualizando esta pasta.";

// Takes the client folder for one run that writes in it (an install or an update), held
// until the lock is destroyed and dropped by the system if the process dies. The lock
// file stays behind, empty. Fails with kFolderBusyText when another run holds it, with the
// OS text when the lock file cannot be opened.
Result<os::FileLock> lock_client_folder(const os::Folder& client);

}  // namespace vandel
