#pragma once

#include <cstdint>
#include <string>

namespace vandel {

// What an archive must be, as the manifest announces it: its length in bytes and its
// SHA-256 as 64 lowercase hex digits.
struct ArchiveDigest {
  std::uint64_t size = 0;
  std::string sha256;
};

}  // namespace vandel
