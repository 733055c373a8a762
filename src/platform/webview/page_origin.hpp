#pragma once

#include <string>
#include <string_view>

namespace vandel::webview {

// "scheme://authority" of an absolute URL, lower-cased; empty when it has no authority.
// Userinfo is kept, so "vandel://localhost@elsewhere" never passes for the page's origin.
std::string origin_of(std::string_view url);

// Whether `url` lies in the page's own origin: that of the start address (the embedded
// page's scheme, or the development server).
bool is_page_url(std::string_view start_url, std::string_view url);

}  // namespace vandel::webview
