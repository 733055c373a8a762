/*
 * Helpers for the admin tool's file input and output: turning paths into UTF-8 text and back,
 * writing a file through a temporary beside it and a rename, reading a whole file, creating and
 * reading the base64 secret key file, and hashing a file as it streams. The writing functions
 * share one pattern: write, close, and on any failure remove the partial file and return an error
 * that names the target path. The per-system pieces, replace_file and create_owner_only_file, are
 * defined in one source file per system.
 */
#include "files.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "files_system.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/signature.hpp"
#include "platform/os/file.hpp"

namespace vandel::admin {

std::filesystem::path path_from_utf8(std::string_view text) {
  // Building the path from a std::u8string makes its bytes read as UTF-8 rather than in the native
  // narrow encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = path;
  // The temporary sits beside the target, so "version.json" is written as "version.json.tmp" in
  // the same folder and the rename never crosses folders.
  temporary += ".tmp";
  Status written;
  if (auto file = os::OutputFile::create(temporary); !file) {
    written = std::move(file).take_error();
  } else if (written = file->write_all(bytes); written) {
    written = file->close();
  }
  // Only a temporary that was fully written and closed is renamed over the target.
  if (written) written = replace_file(temporary, path);
  if (!written) {
    std::error_code ignored;
    // A failure to remove the temporary is ignored so that the write error is the one reported.
    std::filesystem::remove(temporary, ignored);
    return make_error("cannot write " + utf8_of(path) + ": " + written.error());
  }
  return {};
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read " + utf8_of(path));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only a hard read error counts here; an empty file gives an empty string.
  if (in.bad()) return make_error("cannot read " + utf8_of(path));
  return bytes.str();
}

Status create_secret_key_file(const std::filesystem::path& path, std::string_view contents) {
  Status written;
  {
    // The file lives in this block so that its handle is closed before the removal below.
    auto file = create_owner_only_file(path);
    if (!file) return make_error("cannot create " + utf8_of(path) + ": " + file.error());
    written = file->write_all(contents);
    if (written) written = file->close();
  }
  if (!written) {
    // Closed by now: Windows removes no open file.
    std::error_code ignored;
    // The partly written file is removed because create_owner_only_file refuses an existing name,
    // and a leftover would block the next keygen.
    std::filesystem::remove(path, ignored);
    return make_error("cannot write " + utf8_of(path) + ": " + written.error());
  }
  return {};
}

Result<std::string> read_secret_key(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text) return std::move(text).take_error();
  auto key = crypto::base64_decode(*text);
  // Text that does not decode, or that decodes to any length other than kSecretKeyBytes, is
  // refused with one message.
  if (!key || key->size() != crypto::kSecretKeyBytes) {
    return make_error(utf8_of(path) + " holds no secret key (vandel-admin keygen makes one)");
  }
  return std::move(*key);
}

}  // namespace vandel::admin

#include "platform/crypto/sha256.hpp"

namespace vandel::admin {

Result<ArchiveDigest> digest_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read " + utf8_of(path));
  crypto::Sha256 hasher;
  ArchiveDigest digest;
  // A reusable 1 MiB buffer (1 << 20 = 1,048,576 bytes).
  std::string piece(1 << 20, '\0');
  // The last read is short and ends the loop, but gcount still counts its bytes, so they are
  // hashed first: 2.5 MiB is read as 1 MiB, 1 MiB and then 0.5 MiB.
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.update({piece.data(), got});
    digest.size += got;
  }
  // End of file is expected after the last read; only bad() marks a real error.
  if (in.bad()) return make_error("cannot read " + utf8_of(path));
  digest.sha256 = hasher.hex_digest();
  return digest;
}

}  // namespace vandel::admin
