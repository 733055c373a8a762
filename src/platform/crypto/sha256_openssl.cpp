/*
 * Backs the streaming SHA-256 hasher with OpenSSL's EVP digest interface. Each hasher owns one
 * digest context, freed with its Context, and every library failure surfaces as std::bad_alloc.
 */
#include <openssl/evp.h>

#include <new>

#include "platform/crypto/sha256.hpp"

namespace vandel::crypto {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  // Only memory can make these fail: SHA-256 is always built into libcrypto.
  if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // An empty piece leaves the digest unchanged, so the library call is skipped.
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1) throw std::bad_alloc();
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // For SHA-256 `size` comes back as 32, and only those bytes are encoded.
  if (EVP_DigestFinal_ex(context_->md, digest, &size) != 1) throw std::bad_alloc();
  return digest_to_hex(digest, size);
}

}  // namespace vandel::crypto
