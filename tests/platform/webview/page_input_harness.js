// Runs the page-side bridge's link and drag rules against stand-in elements and events:
// each case is one click or press on the window's listeners, and the harness prints,
// per case, whether the default was prevented and what the bridge sent, as one JSON line.
//   node page_input_harness.js BRIDGE_SCRIPT
// The script is made with the transport expression `globalThis.harnessTransport`.
const fs = require('fs');

const sent = [];
globalThis.window = globalThis;
globalThis.harnessTransport = () => (envelope) => {
  sent.push(envelope);
  const value = envelope.kind === 'dragRegions' ? { drag: ['.hero'], noDrag: ['.btn', 'a[href]'] } : null;
  return Promise.resolve(JSON.stringify({ id: envelope.id, ok: true, value }));
};
const listeners = {};
window.addEventListener = (type, listener) => { (listeners[type] = listeners[type] || []).push(listener); };
// A base of another scheme than the page's own (as a <base href> gives), so relative
// links resolve to something the bridge may open.
globalThis.document = { baseURI: 'https://vandel.site/news/index.html', createDocumentFragment: () => ({ querySelector: () => null }) };

// Enough of Element for the selectors the bridge builds: lists of ".class" and "a[href]".
globalThis.Element = class Element {
  constructor(tag, { classes = [], attrs = {}, parent = null } = {}) {
    Object.assign(this, { tag, classes, attrs, parent });
  }
  getAttribute(name) { return name in this.attrs ? this.attrs[name] : null; }
  matches(selectors) {
    return selectors.split(',').map((s) => s.trim()).some((s) =>
      s === 'a[href]' ? this.tag === 'a' && 'href' in this.attrs : s.startsWith('.') && this.classes.includes(s.slice(1)));
  }
  closest(selectors) {
    for (let e = this; e; e = e.parent) if (e.matches(selectors)) return e;
    return null;
  }
};
const el = (tag, options) => new Element(tag, options);

(0, eval)(fs.readFileSync(process.argv[2], 'utf8'));

const hero = el('div', { classes: ['hero'] });
const link = (href, target) => el('a', { attrs: target ? { href, target } : { href } });
const clicks = {
  'plain link': [link('https://vandel.site/'), {}],
  'target _blank': [link('https://vandel.site/', '_blank'), {}],
  'ctrl': [link('https://vandel.site/'), { ctrlKey: true }],
  'shift': [link('https://vandel.site/'), { shiftKey: true }],
  'meta': [link('https://vandel.site/', '_blank'), { metaKey: true }],
  'alt': [link('https://vandel.site/', '_blank'), { altKey: true }],
  'middle button': [link('https://vandel.site/', '_blank'), { button: 1 }],
  'already cancelled': [link('https://vandel.site/', '_blank'), { defaultPrevented: true }],
  'relative href': [link('../vote?x=1', '_blank'), {}],
  'text inside the link': [el('span', { parent: link('https://vandel.site/in', '_blank') }), {}],
  'mailto': [link('mailto:a@vandel.site', '_blank'), {}],
  'tel': [link('tel:+5511999', '_blank'), {}],
  'javascript': [link('javascript:alert(1)', '_blank'), {}],
  'file': [link('file:///etc/passwd', '_blank'), {}],
  'page scheme': [link('vandel://localhost/index.html', '_blank'), {}],
  'no href': [el('a', { attrs: { target: '_blank' } }), {}],
  'not a link': [el('div'), { ctrlKey: true }],
};
const presses = {
  'drag region': [hero, {}],
  'plain child of a drag region': [el('span', { parent: hero }), {}],
  'no-drag child': [el('button', { classes: ['btn'], parent: hero }), {}],
  'inside a no-drag child': [el('span', { parent: el('div', { classes: ['btn'], parent: hero }) }), {}],
  'link in a drag region': [el('a', { attrs: { href: '#' }, parent: hero }), {}],
  'right button': [hero, { button: 2 }],
  'outside any region': [el('div'), {}],
};

const fire = (type, target, fields) => {
  const event = { target, button: 0, ctrlKey: false, shiftKey: false, metaKey: false, altKey: false,
                  defaultPrevented: false, ...fields };
  event.preventDefault = () => { event.defaultPrevented = true; event.prevented = true; };
  const before = sent.length;
  for (const listener of listeners[type] || []) listener(event);
  const posted = sent.slice(before).map((e) => (e.kind === 'linkClick' ? `${e.kind} ${e.args.url}` : e.kind));
  return { prevented: Boolean(event.prevented), sent: posted };
};

(async () => {
  await new Promise((r) => setTimeout(r, 0));  // the drag regions' answer arrives
  const seen = { clicks: {}, presses: {} };
  for (const [label, [target, fields]] of Object.entries(clicks)) seen.clicks[label] = fire('click', target, fields);
  for (const [label, [target, fields]] of Object.entries(presses)) seen.presses[label] = fire('mousedown', target, fields);
  console.log(JSON.stringify(seen));
})();
