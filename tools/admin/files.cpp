#include "files.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/signature.hpp"

namespace vandel::admin {

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return make_error("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return make_error("cannot replace " + path.string() + ": " + error.message());
  return {};
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return make_error("cannot read " + path.string());
  return bytes.str();
}

Result<std::string> read_secret_key(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text) return std::move(text).take_error();
  auto key = crypto::base64_decode(*text);
  if (!key || key->size() != crypto::kSecretKeyBytes) {
    return make_error(path.string() + " holds no secret key (vandel-admin keygen makes one)");
  }
  return std::move(*key);
}

}  // namespace vandel::admin

#include "platform/crypto/sha256.hpp"

namespace vandel::admin {

Result<ArchiveDigest> digest_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read " + path.string());
  crypto::Sha256 hasher;
  ArchiveDigest digest;
  std::string piece(1 << 20, '\0');
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.update({piece.data(), got});
    digest.size += got;
  }
  if (in.bad()) return make_error("cannot read " + path.string());
  digest.sha256 = hasher.hex_digest();
  return digest;
}

}  // namespace vandel::admin
