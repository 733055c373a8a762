/*
 * Loads, saves and signs DIR/version.json, passing every manifest text through the patcher's own
 * read_manifest before it is used or published. Saving writes the manifest atomically first and
 * then, when a key is given, signs the exact bytes written and stores the base64 signature with a
 * trailing newline in version.json.sig. The manifest is written before the signature file, so a
 * failed signing leaves the new manifest beside the previous signature.
 */
#include "manifest_file.hpp"

#include "files.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/signature.hpp"
#include "updates/manifest_reader.hpp"

namespace vandel::admin {
namespace {

Status check_with_patcher_reader(const std::filesystem::path& path, const std::string& text) {
  if (auto read = read_manifest(text); !read) {
    return make_error(utf8_of(path) + " is not a manifest the patcher accepts (" + read.error() +
                      ")");
  }
  return {};
}

Status write_signature(const std::filesystem::path& dir, const std::string& text,
                       const std::string& secret_key) {
  const std::string signature = crypto::sign_message(text, secret_key);
  // An empty signature from sign_message is taken as failure.
  if (signature.empty()) return make_error("cannot sign with this key");
  return write_file_atomically(dir / kSignatureName, crypto::base64_encode(signature) + "\n");
}

}  // namespace

Result<ManifestJson> load_manifest(const std::filesystem::path& dir) {
  const auto path = dir / kManifestName;
  std::error_code error;
  // A missing file, or one whose existence cannot be checked, starts a new manifest with latest 0
  // and no patches.
  if (!std::filesystem::exists(path, error)) {
    return ManifestJson{{"latest", 0}, {"patches", ManifestJson::array()}};
  }
  auto text = read_whole_file(path);
  if (!text) return std::move(text).take_error();
  if (auto checked = check_with_patcher_reader(path, *text); !checked) {
    return std::move(checked).take_error();
  }
  // The text is parsed only after the patcher's reader has accepted it.
  return ManifestJson::parse(*text);
}

Status save_manifest(const std::filesystem::path& dir, const ManifestJson& manifest,
                     const std::optional<std::string>& secret_key) {
  const auto path = dir / kManifestName;
  // These exact bytes, indented by two with a final newline, are checked, written and signed, so
  // the signature matches the file byte for byte.
  const std::string text = manifest.dump(2) + "\n";
  // Never publish what the patcher would refuse.
  if (auto checked = check_with_patcher_reader(path, text); !checked) return checked;
  if (auto written = write_file_atomically(path, text); !written) return written;
  // An empty optional means no key, and the manifest is saved unsigned.
  if (secret_key) return write_signature(dir, text, *secret_key);
  return {};
}

Status sign_manifest(const std::filesystem::path& dir, const std::string& secret_key) {
  const auto path = dir / kManifestName;
  auto text = read_whole_file(path);
  if (!text) return std::move(text).take_error();
  if (auto checked = check_with_patcher_reader(path, *text); !checked) return checked;
  // The bytes read from disk are signed as they are, without being parsed and dumped again.
  return write_signature(dir, *text, secret_key);
}

}  // namespace vandel::admin
