#include "platform/webview/gtk_bridge_transport.hpp"

namespace vandel::webview {

const char* const kWebKitTransport = R"js(() => {
    const pending = new Map();
    document.addEventListener('vandel-bridge-in', (e) => {
      if (typeof e.detail !== 'string') return;
      let id;
      try { id = JSON.parse(e.detail).id; } catch (_) { return; }
      const settle = pending.get(id);
      if (!settle) return;
      pending.delete(id);
      settle(e.detail);
    });
    return (envelope) => new Promise((resolve) => {
      pending.set(envelope.id, resolve);
      document.dispatchEvent(new CustomEvent('vandel-bridge-out',
                                             { detail: JSON.stringify(envelope) }));
    });
  })js";

const char* const kWebKitRelay = R"js((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.vandel;
  const answer = (text) =>
    document.dispatchEvent(new CustomEvent('vandel-bridge-in', { detail: text }));
  document.addEventListener('vandel-bridge-out', (e) => {
    if (typeof e.detail !== 'string') return;
    channel.postMessage({ href: location.href, envelope: e.detail }).then(answer, (err) => {
      let id = 0;
      try { id = JSON.parse(e.detail).id; } catch (_) {}
      answer(JSON.stringify({ id, ok: false, error: String(err && err.message || err) }));
    });
  });
})();
)js";

}  // namespace vandel::webview
