/*
 * Verifies the downloaded partial file before extraction. It opens the file read-only, compares
 * its length with the announced size, and only when they agree hashes it with SHA-256 and compares
 * the hex text. A size or digest mismatch deletes the partial file and its validator. A read
 * failure returns early and keeps the file.
 */
#include "install/client_integrity.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "install/client_download_validator.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/zip/byte_source.hpp"
#include "state/partial_file.hpp"

namespace vandel {
namespace {

// Reading 1 MiB at a time bounds memory whatever the archive size.
constexpr std::size_t kChunkBytes = 1 << 20;

// The file's SHA-256, read in chunks (the archive may be many gigabytes), or the OS text.
Result<std::string> file_digest(zip::FileSource& source) {
  crypto::Sha256 hasher;
  std::vector<std::uint8_t> scratch(kChunkBytes);
  for (std::uint64_t offset = 0; offset < source.size();) {
    // The last piece is the remainder: a 2.5 MiB file reads 1 MiB, 1 MiB, then 0.5 MiB.
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, source.size() - offset));
    auto piece = source.read(offset, length, scratch);
    if (!piece) return std::move(piece).take_error();
    hasher.update({reinterpret_cast<const char*>(piece->data()), piece->size()});
    offset += length;
  }
  return hasher.hex_digest();
}

}  // namespace

Status check_client_archive(const ArchiveDigest& expected, const os::Folder& client) {
  bool matches = false;
  {
    auto file = client.open_read(kPartialFileName);
    if (!file) return make_error("Erro ao abrir zip: " + file.error());
    auto source = zip::FileSource::make(std::move(file).value());
    if (!source) return make_error("Erro ao abrir zip: " + source.error());
    // The size is checked first, so a wrong-length file is rejected without reading it.
    if ((*source)->size() == expected.size) {
      auto digest = file_digest(**source);
      if (!digest) return make_error("Erro ao abrir zip: " + digest.error());
      // The comparison is exact text, so the digest's letter case must match.
      matches = *digest == expected.sha256;
    }
  }  // closed before it is deleted
  // Read errors returned above, so only a real mismatch reaches the deletion.
  if (matches) return {};
  remove_partial_file(client);
  return make_error(kCorruptClientArchive);
}

}  // namespace vandel
