// Drives every kind of bridge call, reports the outcomes, then closes the window.
const settle = (promise) => promise.then(
  (value) => ({ ok: value === undefined ? 'undefined' : value }),
  (error) => ({ error, type: typeof error }));
const results = {};
const started = performance.now();
results.check = await settle(vandel.invoke('check_updates', { app: 5 }));
results.first_call_ms = performance.now() - started;
results.unknown = await settle(vandel.invoke('Check_updates'));
results.open_url_bad = await settle(vandel.invoke('open_url', { url: 5 }));
results.open_url_missing = await settle(vandel.invoke('open_url'));
results.open_link = await settle(vandel.openLink('https://vandel.site'));
results.minimize = await settle(vandel.window.minimize());

const seen = [];
const unlisten = await vandel.listen('patch-progress', (payload) => seen.push(payload.percent));
results.burst = await settle(vandel.invoke('burst', { count: 300 }));
results.events_at_answer = seen.length;
for (let i = 0; i < 100 && seen.at(-1) !== 299; ++i) await new Promise((r) => setTimeout(r, 20));
results.events = [...seen];
unlisten();
// A listener added after the unlisten sees the next burst's last event; events reach
// listeners in order, so by then the removed one would have seen it too.
const later = [];
let allLater;
const fiveSeen = new Promise((r) => { allLater = r; });
const unlistenLater = await vandel.listen('patch-progress', (payload) => {
  later.push(payload.percent);
  if (payload.percent === 4) allLater();
});
await settle(vandel.invoke('burst', { count: 5 }));
await fiveSeen;
unlistenLater();
results.events_after_unlisten = seen.length - results.events.length;
results.location = location.href;
results.inner = [innerWidth, innerHeight];
// The native message handler lives in the bridge's own script world, out of page scripts'
// (and any frame's) reach.
results.page_sees_handler = Boolean(window.webkit && window.webkit.messageHandlers &&
                                    window.webkit.messageHandlers.vandel);

// The served page's Content-Security-Policy: no eval, no frames.
try { eval('1'); results.eval = 'allowed'; } catch (_) { results.eval = 'refused'; }
const frame = document.createElement('iframe');
frame.src = '/index.html';
document.body.append(frame);
await new Promise((r) => setTimeout(r, 200));
results.frame_url = frame.contentDocument ? frame.contentDocument.URL : null;
results.frame_bridge = frame.contentWindow.vandel !== undefined;
frame.remove();

// Navigations away from the page's origin are refused: the page stays, and goes on.
for (const target of ['https://vandel.invalid/', 'about:blank', 'vandel://elsewhere/index.html']) {
  location.assign(target);
  await new Promise((r) => setTimeout(r, 150));
}
results.after_navigation = location.href;

await vandel.invoke('report', results);
await vandel.invoke('hold');
// A task still running when the window closes ends with the process.
vandel.invoke('stall');
results.close = await settle(vandel.window.close());
