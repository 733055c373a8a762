#pragma once

#include <filesystem>

#include "common/result.hpp"

namespace vandel::os {

// Starts `executable` as an independent process: the path is used as given (no command
// interpreter, no search of the program path list), no arguments, our environment, our
// working directory and our standard handles. Succeeds once the program is running;
// nothing links the new process to ours afterwards (no handle kept, nothing to reap).
// Fails with os_error_text of the reason the program could not be started.
Status spawn_detached(const std::filesystem::path& executable);

}  // namespace vandel::os
