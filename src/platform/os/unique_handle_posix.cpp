/*
 * Closes the descriptor held, if any, before adopting the new one.
 */
#include <unistd.h>

#include "platform/os/unique_handle.hpp"

namespace vandel::os {

void UniqueHandle::reset(Native handle) {
  if (handle_ != kInvalid) ::close(static_cast<int>(handle_));
  handle_ = handle;
}

}  // namespace vandel::os
