#pragma once

namespace vandel::webview {

// The bridge script's transport on WebKitGTK: the "vandel" script message handler, whose
// postMessage answers with the reply text. Events come through kEventDispatchBody.
extern const char* const kWebKitTransport;

}  // namespace vandel::webview
