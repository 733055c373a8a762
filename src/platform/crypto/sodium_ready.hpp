#pragma once

namespace vandel::crypto {

// libsodium picks its implementations once per process; every entry point asks first.
// False when the library cannot start (callers then refuse rather than guess).
bool sodium_ready();

}  // namespace vandel::crypto
