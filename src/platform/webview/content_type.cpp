/*
 * Picks a MIME type from a served path's extension by a linear scan of a fixed 22-entry table.
 */
#include "platform/webview/content_type.hpp"

#include <array>
#include <string>
#include <utility>

#include "common/ascii.hpp"

namespace vandel::webview {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {"html", "text/html"},       {"htm", "text/html"},   {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},    {"json", "application/json"},
    {"map", "application/json"}, {"txt", "text/plain"},  {"svg", "image/svg+xml"},
    {"png", "image/png"},        {"gif", "image/gif"},   {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},      {"webp", "image/webp"}, {"ico", "image/vnd.microsoft.icon"},
    {"avif", "image/avif"},      {"woff", "font/woff"},  {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},         {"otf", "font/otf"},    {"wasm", "application/wasm"},
    {"xml", "application/xml"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // Only the last path segment counts, so a dot in a folder name never supplies an extension:
  // "/v1.2/readme" has none.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The extension after the last dot, lowercased: "/App.JS" gives "js" and text/javascript, while
  // "/x." gives "" and matches nothing.
  const std::string ext = ascii_lower(name.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (known == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace vandel::webview
