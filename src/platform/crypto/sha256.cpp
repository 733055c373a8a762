/*
 * Implements the streaming SHA-256 hasher over libsodium, placing the library's hash state in the
 * object's own raw storage. The file also holds one-shot hashing and the check for the 64-digit
 * lowercase hex form.
 */
#include "platform/crypto/sha256.hpp"

#include <sodium.h>

#include "platform/crypto/sodium_ready.hpp"

namespace vandel::crypto {
namespace {

// Fails the build if libsodium's state needs more than 128 bytes, since as_state reinterprets
// fixed storage as that state.
static_assert(sizeof(crypto_hash_sha256_state) <= 128);

crypto_hash_sha256_state* as_state(unsigned char* storage) {
  return reinterpret_cast<crypto_hash_sha256_state*>(storage);
}

}  // namespace

Sha256::Sha256() {
  // Lets libsodium pick its implementations before the first hash call.
  sodium_ready();
  crypto_hash_sha256_init(as_state(state_));
}

void Sha256::update(std::string_view bytes) {
  crypto_hash_sha256_update(as_state(state_), reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size());
}

std::string Sha256::hex_digest() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // Finalising consumes the state, which is why the hasher is spent afterwards.
  crypto_hash_sha256_final(as_state(state_), digest);
  // One extra byte for the NUL that sodium_bin2hex writes; the returned string leaves it out.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.hex_digest();
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vandel::crypto
