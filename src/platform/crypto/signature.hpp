#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Ed25519 detached signatures. Keys and signatures are raw bytes here; base64 is the
// caller's business (see base64.hpp).
namespace vandel::crypto {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSecretKeyBytes = 64;
inline constexpr std::size_t kSignatureBytes = 64;

// False for a wrong signature, and for a key or signature of the wrong length.
bool verify_signature(std::string_view message, std::string_view signature,
                      std::string_view public_key);

struct KeyPair {
  std::string public_key;
  std::string secret_key;
};
KeyPair generate_key_pair();

// The signature of `message`; empty when the secret key has the wrong length.
std::string sign_message(std::string_view message, std::string_view secret_key);

// The public half held inside a secret key (empty for a wrong length).
std::string public_key_of(std::string_view secret_key);

}  // namespace vandel::crypto
