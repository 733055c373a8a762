// The page-side bridge over its WebView2 transport, in Debian's Chromium: a stand-in for
// window.chrome.webview answers as the backend does (JSON text through
// PostWebMessageAsString) and the checks drive the page with real mouse input.
//   NODE_PATH=ui/node_modules node webview2_transport_chromium.cjs BRIDGE_SCRIPT PROFILE_DIR
// Prints one line per failed check and exits 1 if any failed.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { chromium } = require('playwright-core');

const [bridgeScriptPath, profile] = process.argv.slice(2);
const origin = 'https://vandel.localhost';

// Runs before the bridge script, as the runtime's own object does.
const standIn = () => {
  const listeners = [];
  const held = new Map();
  const host = {
    posted: [],
    deliver: (text) => listeners.forEach((listener) => listener({ data: text })),
    release: (name) => { held.get(name)(); held.delete(name); },
  };
  const reply = (id, fields) => host.deliver(JSON.stringify({ id, ...fields }));
  const event = (name, payload) =>
    host.deliver(JSON.stringify({ event: name, payload: JSON.stringify(payload) }));
  const answer = (envelope) => {
    const { id, kind, name, args } = envelope;
    if (kind === 'dragRegions') return reply(id, { ok: true, value: { drag: ['.hero'], noDrag: ['.titlebar'] } });
    if (kind !== 'invoke') return reply(id, { ok: true, value: null });
    if (name === 'echo') return reply(id, { ok: true, value: args });
    if (name === 'held') return held.set(args.tag, () => reply(id, { ok: true, value: args.tag }));
    if (name === 'work') {
      [10, 20, 30].forEach((percent) => event('patch-progress', { percent }));
      return reply(id, { ok: true, value: null });
    }
    reply(id, { ok: false, error: `Command ${name} not found` });
  };
  window.__host = host;
  window.chrome = {
    webview: {
      addEventListener: (type, listener) => { if (type === 'message') listeners.push(listener); },
      // The runtime sends a copy, as JSON.
      postMessage: (message) => {
        const envelope = JSON.parse(JSON.stringify(message));
        host.posted.push(envelope);
        setTimeout(() => answer(envelope), 0);
      },
    },
  };
};

const page = `<!doctype html><html><head><style>
  body { margin: 0; }
  .hero { -webkit-app-region: drag; position: absolute; inset: 0 0 100px 0; }
  .titlebar { -webkit-app-region: no-drag; position: absolute; top: 0; right: 0; width: 100px; height: 40px; }
</style></head><body><div class="hero"><span class="label">Vandel</span><div class="titlebar"></div></div>
</body></html>`;

const failures = [];
async function check(name, fn) {
  try {
    await fn();
  } catch (e) {
    failures.push(`${name}: ${e.message}`);
  }
}

(async () => {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 760, height: 360 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    // Nothing leaves the machine: the page's origin is answered here.
    await context.route(`${origin}/**`, (route) =>
      route.fulfill({ status: 200, contentType: 'text/html', body: page }));
    await context.route((url) => !url.href.startsWith(origin), (route) => route.abort());
    await context.addInitScript(standIn);
    await context.addInitScript({ content: fs.readFileSync(bridgeScriptPath, 'utf8') });
    const tab = await context.newPage();
    await tab.goto(`${origin}/index.html`);
    await tab.waitForFunction(() => window.__host.posted.some((e) => e.kind === 'dragRegions'));
    const posted = () => tab.evaluate(() => window.__host.posted.map((e) => `${e.kind}:${e.name}`));
    const clearPosted = () => tab.evaluate(() => { window.__host.posted.length = 0; });

    await check('invoke: each reply settles its own call, whatever their order', async () => {
      const values = await tab.evaluate(async () => {
        const first = window.vandel.invoke('held', { tag: 'first' });
        const second = window.vandel.invoke('held', { tag: 'second' });
        await new Promise((r) => setTimeout(r, 0));
        window.__host.release('second');
        window.__host.release('first');
        const echo = await window.vandel.invoke('echo', { url: 'https://vandel.site/', n: 2 });
        return [await first, await second, echo];
      });
      assert.deepEqual(values, ['first', 'second', { url: 'https://vandel.site/', n: 2 }]);
    });

    await check('errors reach the page as bare strings', async () => {
      const error = await tab.evaluate(() => window.vandel.invoke('Check_updates').then(() => null, (e) => e));
      assert.equal(error, 'Command Check_updates not found');
    });

    await check('events arrive in order and before the reply', async () => {
      const seen = await tab.evaluate(async () => {
        const seen = [];
        const stop = await window.vandel.listen('patch-progress', (p) => seen.push(p.percent));
        await window.vandel.invoke('work');
        seen.push('reply');
        stop();
        return seen;
      });
      assert.deepEqual(seen, [10, 20, 30, 'reply']);
    });

    await check('unlisten: no more deliveries, and the shell is told', async () => {
      await clearPosted();
      const seen = await tab.evaluate(async () => {
        const seen = [];
        const stop = await window.vandel.listen('patch-progress', (p) => seen.push(p.percent));
        stop();
        await window.vandel.invoke('work');
        return seen;
      });
      assert.deepEqual(seen, []);
      assert.deepEqual(await posted(), ['listen:patch-progress', 'unlisten:patch-progress', 'invoke:work']);
    });

    await check('messages of another shape are ignored', async () => {
      const value = await tab.evaluate(async () => {
        window.__host.deliver('not json');
        window.__host.deliver(JSON.stringify({ id: 999, ok: true, value: 1 }));
        return window.vandel.invoke('echo', { still: 'working' });
      });
      assert.deepEqual(value, { still: 'working' });
    });

    await check('minimise and close go to the shell and resolve with nothing', async () => {
      await clearPosted();
      const values = await tab.evaluate(async () =>
        [await window.vandel.window.minimize(), await window.vandel.window.close()]);
      assert.deepEqual(values, [undefined, undefined]);
      assert.deepEqual(await posted(), ['window:minimize', 'window:close']);
    });

    await check('a press in a drag region asks for a drag; in a no-drag part it does not', async () => {
      const presses = [
        [{ x: 200, y: 100 }, 'left', ['drag:']],    // on the hero
        [{ x: 20, y: 10 }, 'left', ['drag:']],      // on its text
        [{ x: 700, y: 20 }, 'left', []],            // the title bar's buttons
        [{ x: 200, y: 300 }, 'left', []],           // outside any region
        [{ x: 200, y: 100 }, 'right', []],          // not the primary button
      ];
      for (const [at, button, wanted] of presses) {
        await clearPosted();
        await tab.mouse.move(at.x, at.y);
        await tab.mouse.down({ button });
        await tab.mouse.up({ button });
        await tab.evaluate(() => new Promise((r) => setTimeout(r, 0)));
        assert.deepEqual(await posted(), wanted, `${button} press at ${at.x},${at.y}`);
      }
    });
  } finally {
    await context.close();
  }
  for (const failure of failures) console.log(failure);
  process.exit(failures.length ? 1 : 0);
})().catch((e) => {
  console.log(e.stack || String(e));
  process.exit(1);
});
