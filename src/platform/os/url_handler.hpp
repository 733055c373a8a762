#pragma once

#include <string>

#include "common/result.hpp"

namespace vandel::os {

// Hands `url` unchanged, as one argument, to the desktop's default handler for its
// scheme; no command interpreter sees it. Succeeds once the handler has been started,
// without waiting for it. Fails with the system's reason when no handler takes the URL
// or it cannot be started.
Status open_with_default_handler(const std::string& url);

}  // namespace vandel::os
