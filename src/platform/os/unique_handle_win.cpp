#include <windows.h>

#include "platform/os/unique_handle.hpp"

namespace vandel::os {

// kInvalid (-1) is INVALID_HANDLE_VALUE; no open call here ever returns it for a real handle.
void UniqueHandle::reset(Native handle) {
  if (handle_ != kInvalid && handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = handle;
}

}  // namespace vandel::os
