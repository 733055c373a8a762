#pragma once

#include <string>
#include <string_view>

namespace vandel::webview {

// The page-side bridge, injected at document start into the page's own top frame:
// window.vandel (invoke, listen, window.minimize/close, openLink), link interception and
// drag regions. One protocol for every backend: envelopes {id, kind, name, args} out,
// reply envelopes {id, ok, value | error} back as JSON text; events arrive through
// window.__vandelDispatch(event, payloadText), with JSON text only.
//
// `transport` is a backend's JavaScript expression for a function that takes the event
// dispatcher and returns `send(envelope) -> Promise<reply JSON text>`.
std::string bridge_script(std::string_view transport);

// Body of the fixed function through which a backend may deliver one event; its
// arguments are `event` (a name) and `payload` (JSON text).
extern const char* const kEventDispatchBody;

}  // namespace vandel::webview
