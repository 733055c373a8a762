#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/webview/embedded_page.hpp"

namespace vandel::webview {

// The file served for a request path. A path in the set is served as is; anything
// else gets the page document: path + ".html", then path + "/index.html", then
// "index.html". Null only when the set has no "index.html" at all.
const EmbeddedFile* find_page_file(std::span<const EmbeddedFile> files, std::string_view path);

// The file's bytes, decompressed.
Result<std::string> file_contents(const EmbeddedFile& file);

}  // namespace vandel::webview
