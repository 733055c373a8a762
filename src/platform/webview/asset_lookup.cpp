/*
 * Maps a request path to an embedded file by exact-name linear scans in a fixed fallback order,
 * and unpacks a file's Brotli-compressed bytes.
 */
#include "platform/webview/asset_lookup.hpp"

#include "platform/webview/brotli_codec.hpp"

namespace vandel::webview {
namespace {

const EmbeddedFile* exact(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const auto& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace

const EmbeddedFile* find_page_file(std::span<const EmbeddedFile> files, std::string_view path) {
  // Query and fragment never name a file.
  path = path.substr(0, path.find_first_of("?#"));
  std::string key(path);
  // Example: "docs/?a=1" becomes key "/docs", which is tried as "/docs", then "/docs.html", then
  // "/docs/index.html", then "/index.html".
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  while (key.size() > 1 && key.back() == '/') key.pop_back();

  if (key != "/") {
    if (const auto* file = exact(files, key)) return file;
    if (const auto* file = exact(files, key + ".html")) return file;
  }
  // The root skips the first two tries, since "/" names no file, and its folder index is
  // "/index.html" itself.
  const std::string folder = key == "/" ? "" : key;
  if (const auto* file = exact(files, folder + "/index.html")) return file;
  return exact(files, "/index.html");
}

Result<std::string> file_contents(const EmbeddedFile& file) {
  return brotli_decompress({file.data, file.size});
}

}  // namespace vandel::webview
