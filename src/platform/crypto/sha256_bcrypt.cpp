#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "platform/crypto/sha256.hpp"

namespace vandel::crypto {
namespace {

void check(NTSTATUS status) {
  // Only exhausted resources make CNG refuse a hash it always provides.
  if (status < 0) throw std::runtime_error("SHA-256 indisponível");
}

}  // namespace

struct Sha256::Context {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Context() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  check(BCryptOpenAlgorithmProvider(&context_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  // No object buffer given: CNG keeps the hash state itself.
  check(BCryptCreateHash(context_->algorithm, &context_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // CNG takes a ULONG length; archives can be larger.
  while (!bytes.empty()) {
    const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    check(BCryptHashData(context_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                         piece, 0));
    bytes.remove_prefix(piece);
  }
}

std::string Sha256::hex_digest() {
  unsigned char digest[32];
  check(BCryptFinishHash(context_->hash, digest, sizeof digest, 0));
  return digest_to_hex(digest, sizeof digest);
}

}  // namespace vandel::crypto
