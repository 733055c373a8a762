#pragma once

#include <string>

namespace vandel::os {

// "<system message> (os error N)": the form every OS failure takes in command errors.
std::string os_error_text(int code);

// The same for the calling thread's last error (errno here).
std::string last_os_error_text();

}  // namespace vandel::os
