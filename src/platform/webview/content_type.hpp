#pragma once

#include <string_view>

namespace vandel::webview {

// The content type a served file gets from its extension (case-insensitive);
// "application/octet-stream" when the extension is unknown.
std::string_view content_type_for(std::string_view path);

}  // namespace vandel::webview
