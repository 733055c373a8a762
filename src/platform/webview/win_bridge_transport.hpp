#pragma once

namespace vandel::webview {

// The bridge script's transport on WebView2: envelopes go out with
// chrome.webview.postMessage; the backend answers with PostWebMessageAsString, either a
// reply envelope (it has an "id") or an event {"event": name, "payload": JSON text}.
extern const char* const kWebView2Transport;

}  // namespace vandel::webview
