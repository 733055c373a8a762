#include "platform/webview/win_bridge_transport.hpp"

namespace vandel::webview {

// JavaScript that takes the bridge's dispatch callback and returns a send function. Sending stores
// the resolver under the envelope's id and posts the envelope. Incoming string messages are
// parsed: event messages go to dispatch, and replies settle their pending request once with the
// raw text. Non-string input, unparsable text and unknown ids are ignored.
const char* const kWebView2Transport = R"js((dispatch) => {
    const webview = window.chrome.webview;
    const pending = new Map();
    webview.addEventListener('message', (e) => {
      if (typeof e.data !== 'string') return;
      let message;
      try { message = JSON.parse(e.data); } catch (_) { return; }
      if (typeof message.event === 'string') {
        dispatch(message.event, message.payload);
        return;
      }
      const settle = pending.get(message.id);
      if (!settle) return;
      pending.delete(message.id);
      settle(e.data);
    });
    return (envelope) => new Promise((resolve) => {
      pending.set(envelope.id, resolve);
      webview.postMessage(envelope);
    });
  })js";

}  // namespace vandel::webview
