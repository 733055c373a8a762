#pragma once

namespace vandel::webview {

// The bridge on WebKitGTK. The "vandel" message handler exists only in a script world of
// its own, so page scripts and frames cannot post to it; only kWebKitRelay runs there,
// injected into the page's own top frame, and it tells the shell the address of the frame
// it runs in, which page scripts cannot change. The page's transport hands envelopes to
// the relay as DOM events carrying JSON text (the one thing that crosses worlds whole).
inline constexpr const char* kWebKitBridgeWorld = "vandel-bridge";

// The page-world transport for bridge_script(): envelopes out as "vandel-bridge-out"
// events, held until the relay answers "vandel-bridge-hello" or announces itself with
// "vandel-bridge-ready"; replies back as "vandel-bridge-in" events. Events to the page come through
// kEventDispatchBody.
extern const char* const kWebKitTransport;

// Runs in kWebKitBridgeWorld: posts {href, envelope} to the handler and hands back the
// reply text.
extern const char* const kWebKitRelay;

}  // namespace vandel::webview
