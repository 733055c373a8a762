#pragma once

namespace vandel::webview {

// Injected at document start: window.vandel (invoke, listen, window.minimize/close,
// openLink), link interception and drag regions. It posts envelopes to the "vandel"
// script message handler and receives events through a dispatch function that the
// shell calls with JSON text only.
extern const char* const kBridgeScript;

// Body of the fixed function through which the shell delivers one event; its
// arguments are `event` (a name) and `payload` (JSON text).
extern const char* const kEventDispatchBody;

}  // namespace vandel::webview
