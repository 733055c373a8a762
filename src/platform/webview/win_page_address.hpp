#pragma once

#include <string>
#include <string_view>

namespace vandel::webview {

// Where the WebView2 backend serves the embedded page. WebView2 hands a request to the
// application only for http(s) or for a custom scheme registered through an options
// object of the application's own, so the page keeps the shared path layout under an
// https origin instead of kPageOrigin's scheme. Names under .localhost always resolve to
// the machine itself: a request that escaped interception would still not leave it.
inline constexpr const char* kWebView2PageOrigin = "https://vandel.localhost";

// The start address as this backend loads it: the embedded page moves to
// kWebView2PageOrigin with its path kept; a development server stays as it is.
std::string webview2_start_url(std::string_view start_url);

// The path part of a request URL of the page's origin ("/" when it has none), without
// its query or fragment.
std::string request_path(std::string_view url);

}  // namespace vandel::webview
