/*
 * Assembles the page-side bridge as one JavaScript string: the backend's transport expression
 * followed by a fixed protocol body, wrapped in a strict-mode arrow function that runs at once.
 * The body returns early if window.vandel already exists and builds send from the transport. Its
 * post numbers envelopes from 1 and turns each reply text into a resolved value or a rejection
 * carrying bare error text. listen adds its handler only after the native side accepts, and its
 * unsubscribe posts unlisten only if that wrapper was still registered. Clicks on links meant for
 * a new window go to linkClick for the listed schemes. Left-button presses whose nearest marked
 * ancestor matches a drag selector, not a no-drag one, post drag, and selectors the engine cannot
 * parse are dropped first.
 */
#include "platform/webview/bridge_script.hpp"

namespace vandel::webview {

namespace {

// Runs inside a function where `makeTransport` is the backend's transport.
constexpr std::string_view kProtocol = R"js(
  if (window.vandel) return;
  const listeners = new Map();
  const dispatch = (event, payloadText) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    const payload = JSON.parse(payloadText);
    for (const handler of Array.from(handlers)) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, '__vandelDispatch', { value: dispatch });

  let send = null;
  try { send = makeTransport(dispatch); } catch (_) {}
  let nextId = 1;

  // Resolves with the value; rejects with the bare error text.
  const post = (kind, name, args) => {
    if (!send) return Promise.reject('the native bridge is not available');
    let sent;
    try {
      sent = send({ id: nextId++, kind, name: name === undefined ? '' : name,
                    args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e && e.message !== undefined ? e.message : e));
    }
    return sent.then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    }, (e) => {
      throw String(e && e.message !== undefined ? e.message : e);
    });
  };

  const listen = (event, handler) => post('listen', String(event)).then(() => {
    const key = String(event);
    let handlers = listeners.get(key);
    if (!handlers) listeners.set(key, handlers = new Set());
    // A fresh wrapper per call, so the same handler may be registered twice.
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    return () => {
      if (handlers.delete(entry)) post('unlisten', key).catch(() => {});
    };
  });

  const api = {
    invoke: (name, args) => post('invoke', String(name), args),
    listen,
    window: Object.freeze({
      minimize: () => post('window', 'minimize').then(() => undefined),
      close: () => post('window', 'close').then(() => undefined),
    }),
    openLink: (url) => post('openLink', '', { url: String(url) }).then(() => undefined),
  };
  Object.defineProperty(window, 'vandel', { value: Object.freeze(api), enumerable: true });

  // Links that would open elsewhere go to the system's handler instead.
  const linkSchemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const anchor = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!anchor) return;
    if (!(anchor.getAttribute('target') === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(anchor.getAttribute('href'), document.baseURI); } catch (_) { return; }
    if (!linkSchemes.includes(url.protocol)) return;
    e.preventDefault();
    post('linkClick', '', { url: url.href }).catch((err) => console.error(err));
  });

  // Drag regions: the stylesheet's marking, as read by the shell.
  const usable = (list) => list.filter((selector) => {
    try { document.createDocumentFragment().querySelector(selector); return true; }
    catch (_) { return false; }
  }).join(', ');
  let regions = null;
  post('dragRegions').then((value) => {
    regions = { drag: usable(value.drag), noDrag: usable(value.noDrag) };
  }, () => {});
  window.addEventListener('mousedown', (e) => {
    if (!regions || !regions.drag || e.button !== 0 || !(e.target instanceof Element)) return;
    const marked = regions.noDrag ? `${regions.drag}, ${regions.noDrag}` : regions.drag;
    const nearest = e.target.closest(marked);
    if (!nearest || (regions.noDrag && nearest.matches(regions.noDrag))) return;
    post('drag').catch(() => {});
  }, true);
)js";

}  // namespace

// The transport is pasted in unchanged as the initialiser of makeTransport, so it must be a
// complete JavaScript expression; the protocol body refers to that name.
std::string bridge_script(std::string_view transport) {
  std::string script = "(() => {\n  'use strict';\n  const makeTransport = ";
  script += transport;
  script += ";\n";
  script += kProtocol;
  script += "})();\n";
  return script;
}

// Looks the dispatcher up at call time, so an event delivered before the bridge has run, or on a
// page where it never ran, is dropped instead of throwing.
const char* const kEventDispatchBody =
    "const deliver = window.__vandelDispatch; if (deliver) deliver(event, payload);";

}  // namespace vandel::webview
