/*
 * Holds the two scripts of the WebKitGTK bridge as text. kWebKitTransport is a function expression
 * passed to bridge_script that yields a send function: each envelope's resolver is kept by id
 * until a "vandel-bridge-in" event with that id arrives. Envelopes wait in a held list until the
 * relay's first "vandel-bridge-ready". kWebKitRelay runs once in its own world, posts each
 * "vandel-bridge-out" text with location.href to the handler, and turns a rejected post into an
 * ok:false reply.
 */
#include "platform/webview/gtk_bridge_transport.hpp"

namespace vandel::webview {

// The closing hello covers a relay that started first: its ready flushes the held list once, and
// later readies find held null and do nothing.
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
    // The two worlds' scripts start in either order: envelopes wait until the relay
    // says it listens, which it does when it starts and whenever asked.
    let held = [];
    const out = (text) =>
      document.dispatchEvent(new CustomEvent('vandel-bridge-out', { detail: text }));
    document.addEventListener('vandel-bridge-ready', () => {
      if (!held) return;
      const waiting = held;
      held = null;
      waiting.forEach(out);
    });
    document.dispatchEvent(new CustomEvent('vandel-bridge-hello'));
    return (envelope) => new Promise((resolve) => {
      pending.set(envelope.id, resolve);
      const text = JSON.stringify(envelope);
      if (held) held.push(text);
      else out(text);
    });
  })js";

// When the post is rejected and the envelope's id cannot be parsed, the error reply carries id 0.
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
  const ready = () => document.dispatchEvent(new CustomEvent('vandel-bridge-ready'));
  document.addEventListener('vandel-bridge-hello', ready);
  ready();
})();
)js";

}  // namespace vandel::webview
