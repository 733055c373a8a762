/*
 * Wraps libsodium's Ed25519 detached signatures over raw byte strings. Every entry point checks
 * key and signature lengths before passing pointers to the library. Static asserts tie the
 * header's byte counts to libsodium's, so the two cannot drift apart.
 */
#include "platform/crypto/signature.hpp"

#include <sodium.h>

#include "platform/crypto/sodium_ready.hpp"

namespace vandel::crypto {
namespace {

static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureBytes == crypto_sign_BYTES);

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool verify_signature(std::string_view message, std::string_view signature,
                      std::string_view public_key) {
  // Lengths are checked first, so the library never reads past a short key or signature.
  if (signature.size() != kSignatureBytes || public_key.size() != kPublicKeyBytes) return false;
  if (!sodium_ready()) return false;
  return crypto_sign_verify_detached(bytes_of(signature), bytes_of(message), message.size(),
                                     bytes_of(public_key)) == 0;
}

KeyPair generate_key_pair() {
  sodium_ready();
  // Both strings are sized in advance so the library writes straight into them.
  KeyPair pair{std::string(kPublicKeyBytes, '\0'), std::string(kSecretKeyBytes, '\0')};
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.public_key.data()),
                      reinterpret_cast<unsigned char*>(pair.secret_key.data()));
  return pair;
}

std::string sign_message(std::string_view message, std::string_view secret_key) {
  // An empty result also means the library could not start; callers can tell failure apart from a
  // signature, which is never empty.
  if (secret_key.size() != kSecretKeyBytes || !sodium_ready()) return {};
  std::string signature(kSignatureBytes, '\0');
  // No length out-parameter is needed: a detached signature is always kSignatureBytes long.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       bytes_of(message), message.size(), bytes_of(secret_key));
  return signature;
}

std::string public_key_of(std::string_view secret_key) {
  if (secret_key.size() != kSecretKeyBytes) return {};
  std::string public_key(kPublicKeyBytes, '\0');
  // A libsodium Ed25519 secret key is the seed followed by the public key; this copies that second
  // half.
  crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(public_key.data()),
                               bytes_of(secret_key));
  return public_key;
}

}  // namespace vandel::crypto
