#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vandel::crypto {

// SHA-256 fed piece by piece, so archives of any size are hashed as they stream. Backed by
// the system's own implementation (OpenSSL's libcrypto, Windows CNG), which uses the CPU's
// SHA instructions: archives run to gigabytes, and a player waits on every byte hashed.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // 64 lowercase hex digits; the hasher is spent afterwards.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha256_hex(std::string_view bytes);

// Exactly 64 lowercase hex digits, the one form a digest is written in.
bool is_sha256_hex(std::string_view text);

// The digest's 32 bytes as lowercase hex.
std::string digest_to_hex(const unsigned char* digest, std::size_t size);

}  // namespace vandel::crypto
