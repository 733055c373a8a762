// Runs the page-side bridge with its WebView2 transport against a stand-in for
// window.chrome.webview that answers as the backend would (strings through
// PostWebMessageAsString), and prints what the page saw as one JSON line.
//   node webview2_transport_harness.js BRIDGE_SCRIPT
const fs = require('fs');

const listeners = [];
const deliver = (text) => listeners.forEach((listener) => listener({ data: text }));
const posted = [];
globalThis.window = globalThis;
window.addEventListener = () => {};
globalThis.Element = class {};
globalThis.document = { baseURI: 'vandel://localhost/', createDocumentFragment: () => ({}) };
window.chrome = {
  webview: {
    addEventListener: (type, listener) => { if (type === 'message') listeners.push(listener); },
    postMessage: (envelope) => {
      posted.push(envelope.kind);
      const reply = (fields) => JSON.stringify({ id: envelope.id, ...fields });
      setTimeout(() => {
        if (envelope.kind === 'invoke' && envelope.name === 'echo') {
          deliver(reply({ ok: true, value: envelope.args }));
        } else if (envelope.kind === 'listen' || envelope.kind === 'dragRegions') {
          deliver(reply({ ok: true, value: envelope.kind === 'listen' ? null : { drag: [], noDrag: [] } }));
        } else {
          deliver(reply({ ok: false, error: 'Command ' + envelope.name + ' not found' }));
        }
      }, 0);
    },
  },
};

(0, eval)(fs.readFileSync(process.argv[2], 'utf8'));

(async () => {
  const seen = {};
  const [first, second] = await Promise.all([window.vandel.invoke('echo', { n: 1 }),
                                             window.vandel.invoke('echo', { n: 2 })]);
  seen.echo = [first, second];
  seen.error = await window.vandel.invoke('nope').then(() => null, (e) => e);
  const events = [];
  await window.vandel.listen('patch-progress', (payload) => events.push(payload.percent));
  deliver(JSON.stringify({ event: 'patch-progress', payload: JSON.stringify({ percent: 7 }) }));
  deliver('not json');
  seen.events = events;
  seen.posted = posted;
  console.log(JSON.stringify(seen));
})();
