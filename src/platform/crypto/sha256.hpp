#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vandel::crypto {

// SHA-256 fed piece by piece, so archives of any size are hashed as they stream.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // 64 lowercase hex digits; the hasher is spent afterwards.
  std::string hex_digest();

 private:
  alignas(16) unsigned char state_[128];  // the library's state, kept out of this header
};

std::string sha256_hex(std::string_view bytes);

// Exactly 64 lowercase hex digits, the one form a digest is written in.
bool is_sha256_hex(std::string_view text);

}  // namespace vandel::crypto
