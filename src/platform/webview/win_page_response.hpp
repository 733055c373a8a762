#pragma once

#include <string>

#include "WebView2.h"
#include "platform/webview/embedded_page.hpp"

namespace vandel::webview {

// The answer to a request for `path` of the page's origin: the embedded file (or the page
// document, as asset_lookup.hpp falls back), decompressed, with its content type and the
// page's Content-Security-Policy; 404 when the set has no page document at all.
HRESULT page_response(ICoreWebView2Environment* environment, const EmbeddedPage& page,
                      const std::string& path, ICoreWebView2WebResourceResponse** response);

}  // namespace vandel::webview
