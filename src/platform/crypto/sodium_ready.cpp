#include "platform/crypto/sodium_ready.hpp"

#include <sodium.h>

namespace vandel::crypto {

bool sodium_ready() {
  // Thread-safe and idempotent by the library's contract.
  return sodium_init() >= 0;
}

}  // namespace vandel::crypto
