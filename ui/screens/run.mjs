// Screenshots of every screen state in the system's Chromium, with colour and layout checks.
// Serves ui/dist with the unit tests' stand-in bridge; writes the pictures to ui/screens/out/.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import { transformWithOxc } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, '..', 'dist');
const out = join(here, 'out');
mkdirSync(out, { recursive: true });

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.gif': 'image/gif' };

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : ['/' + relative(dist, path)];
  });
}

// Unknown paths get the page document, as the window shell does.
function serve() {
  const files = new Set(listFiles(dist));
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const file = files.has(path) ? path : '/index.html';
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(join(dist, file)));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
// A colour drawn at alpha a over the panel's own background.
const over = (h, a, under = '#1a1208') => hex(h).map((c, i) => Math.round(c * a + hex(under)[i] * (1 - a)));

function assertColour(actual, expected, what, tolerance = 4) {
  const ok = actual.every((c, i) => Math.abs(c - expected[i]) <= tolerance);
  assert.ok(ok, `${what}: got rgb(${actual}) expected rgb(${expected})`);
}

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, 'ok']);
  } catch (e) {
    results.push([name, 'FAIL', e.message]);
  }
}

async function main() {
  // The document and the embedded set come first: they need no browser.
  await check('dist holds exactly the five page files', async () => {
    const files = listFiles(dist).sort();
    assert.equal(files.length, 5, files.join(' '));
    assert.ok(files.includes('/index.html') && files.includes('/patcher_bg.png') && files.includes('/patcher_rk4.gif'));
    assert.equal(files.filter((f) => /^\/assets\/[^/]+\.js$/.test(f)).length, 1);
    assert.equal(files.filter((f) => /^\/assets\/[^/]+\.css$/.test(f)).length, 1);
  });
  const css = readFileSync(join(dist, listFiles(dist).find((f) => f.endsWith('.css'))), 'utf8');
  await check('stylesheet keeps the drag regions', async () => {
    for (const [sel, value] of [['.hero', 'drag'], ['.titlebar', 'no-drag'], ['.panel', 'no-drag'], ['.statusbar', 'no-drag']]) {
      const block = css.match(new RegExp(`(^|\\n)${sel.replace('.', '\\.')}\\s*\\{([^}]*)\\}`));
      assert.ok(block, `no rule for ${sel}`);
      assert.match(block[2], new RegExp(`-webkit-app-region:\\s*${value};`), sel);
    }
    assert.ok(!/patcher_rk4/.test(css));
  });

  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}`;
  const profile = mkdtempSync(join(tmpdir(), 'vandel-screens-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 760, height: 360 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // The unit tests' stand-in bridge, run before the page's script as window.vandel.
  const fakeSource = readFileSync(join(here, '..', 'tests', 'fake_bridge.ts'), 'utf8');
  // Types stripped; its only import is of types, so the exports are all that is left to drop.
  const fakeScript = (await transformWithOxc(fakeSource, 'fake_bridge.ts')).code.replace(/^export /gm, '');
  await context.addInitScript({
    content: `(() => { ${fakeScript}\nwindow.vandel = window.__fake = new FakeBridge(); })();`,
  });

  async function open() {
    const page = await context.newPage();
    await page.goto(base + '/');
    await page.waitForSelector('.action-btn');
    return page;
  }
  const fake = (page, method, ...args) => page.evaluate(([m, a]) => window.__fake[m](...a), [method, args]);
  const box = (page, sel) => page.locator(sel).first().boundingBox();
  // Waits until no transition runs: getAnimations() applies pending style changes first,
  // so a transition the last step started is among them.
  const settled = (page) => page.evaluate(async () => {
    for (let a = document.getAnimations(); a.length; a = document.getAnimations()) {
      await Promise.allSettled(a.map((x) => x.finished));
    }
  });
  async function shot(page, name) {
    await settled(page);
    const png = await page.screenshot();
    writeFileSync(join(out, `${name}.png`), png);
    return PNG.sync.read(png);
  }
  const pixel = (img, x, y) => {
    const i = (Math.round(y) * img.width + Math.round(x)) * 4;
    return [img.data[i], img.data[i + 1], img.data[i + 2]];
  };
  // A point of the action button away from its label.
  async function buttonPixel(page, img) {
    const b = await box(page, '.action-btn');
    return pixel(img, b.x + b.width - 4, b.y + 4);
  }
  async function fillRatio(page) {
    const t = await box(page, '.statusbar-track');
    const f = await box(page, '.statusbar-fill');
    return f.width / t.width;
  }
  const text = (page, sel) => page.locator(sel).textContent();
  const hasBadge = async (page) => (await page.locator('.hero-version').count()) === 1;

  const STATUS = (o) => ({ latest: 9, local: 7, needs_install: false, pending: 0, ...o });

  const states = {
    async checking(page) {},
    async install(page) {
      await fake(page, 'answer', 'check_updates', { ok: STATUS({ needs_install: true, local: 0, pending: 9 }) });
    },
    async installing(page) {
      await states.install(page);
      await page.click('.action-btn');
      await fake(page, 'emit', 'patch-progress', { patch_id: 0, description: 'Baixando cliente... 45%', percent: 45 });
    },
    async pending(page) {
      await fake(page, 'answer', 'check_updates', { ok: STATUS({ pending: 3 }) });
    },
    async updating(page) {
      await states.pending(page);
      await page.click('.action-btn');
      await fake(page, 'emit', 'patch-progress', { patch_id: 8, description: 'Aplicando patch 8...', percent: 60 });
    },
    async ready(page) {
      await fake(page, 'answer', 'check_updates', { ok: STATUS({ pending: 0 }) });
    },
    async error(page) {
      await fake(page, 'answer', 'check_updates', {
        error: 'Erro HTTP: 503 Service Unavailable ao baixar https://vandel.site/patches/version.json',
      });
    },
  };

  // state: [label, button colour at rest, fill ratio, badge, status text]
  const expected = {
    checking: ['Verificando...', over('#2a1e0e', 0.5), 0, false, 'Verificando...'],
    install: ['Instalar Cliente', hex('#1a6b3a'), 0, false, 'Cliente não encontrado.'],
    installing: ['Instalando...', over('#2a1e0e', 0.5), 0.45, false, 'Baixando cliente... 45%'],
    pending: ['Atualizar', hex('#2a1e0e'), 0, true, '3 atualização(ões) disponível(is)'],
    updating: ['Atualizando...', over('#2a1e0e', 0.5), 0.6, true, 'Aplicando patch 8...'],
    ready: ['Iniciar Jogo', hex('#b86a10'), 1, true, 'Pronto para jogar!'],
    error: ['Tentar Novamente', hex('#6b1a1a'), 0, false, null],
  };

  for (const [name, drive] of Object.entries(states)) {
    await check(`state ${name}`, async () => {
      const page = await open();
      await drive(page);
      const img = await shot(page, name);
      const [label, colour, ratio, badge, status] = expected[name];
      assert.equal(await text(page, '.action-btn'), label);
      assertColour(await buttonPixel(page, img), colour, `${name} button`);
      assert.ok(Math.abs((await fillRatio(page)) - ratio) < 0.01, `${name} fill ${await fillRatio(page)}`);
      if (ratio > 0) {
        const t = await box(page, '.statusbar-track');
        const p = pixel(img, t.x + 1, t.y + t.height / 2);
        assert.ok(p[0] > 150 && p[1] > 90 && p[2] < 60, `${name} fill start rgb(${p})`);
      }
      assert.equal(await hasBadge(page), badge, `${name} badge`);
      if (badge) assert.equal(await text(page, '.hero-version'), 'v7');
      if (status) assert.equal(await text(page, '.statusbar-text'), status);
      await page.close();
    });
  }

  await check('bands, long status text and the ellipsis', async () => {
    const page = await open();
    await states.error(page);
    await settled(page);
    assert.equal((await box(page, '.hero')).height, 252);
    assert.equal((await box(page, '.panel')).height, 76);
    assert.equal((await box(page, '.statusbar')).height, 32);
    const t = await page.evaluate(() => {
      const el = document.querySelector('.statusbar-text');
      const s = getComputedStyle(el);
      return { width: el.getBoundingClientRect().width, scroll: el.scrollWidth, client: el.clientWidth,
        height: el.getBoundingClientRect().height, overflow: s.textOverflow, wrap: s.whiteSpace };
    });
    assert.equal(t.width, 220);
    assert.ok(t.scroll > t.client, 'text is cut');
    assert.equal(t.overflow, 'ellipsis');
    assert.equal(t.wrap, 'nowrap');
    assert.ok(t.height < 20, 'one line');
    assert.ok((await box(page, '.statusbar-track')).width > 300, 'track keeps its room');
    await page.close();
  });

  await check('disabled button: half opacity, no hover change', async () => {
    const page = await open();
    const before = await shot(page, 'checking-hover-before');
    await page.hover('.action-btn', { force: true });
    const after = await shot(page, 'checking-hover');
    assert.equal(await page.locator('.action-btn').evaluate((e) => getComputedStyle(e).opacity), '0.5');
    assert.equal(await page.locator('.action-btn').evaluate((e) => getComputedStyle(e).cursor), 'default');
    assert.deepEqual(await buttonPixel(page, after), await buttonPixel(page, before));
    await page.close();
  });

  await check('hover looks', async () => {
    const page = await open();
    await states.pending(page);
    await page.hover('.action-btn');
    assertColour(await buttonPixel(page, await shot(page, 'pending-hover')), hex('#382810'), 'pending hover');
    await page.hover('.tb-close');
    const img = await shot(page, 'close-hover');
    const c = await box(page, '.tb-close');
    assertColour(pixel(img, c.x + 3, c.y + 3), hex('#c0392b'), 'close hover');
    await page.close();
  });

  await check('the fill animates over 0.4s', async () => {
    const page = await open();
    const s = await page.locator('.statusbar-fill').evaluate((e) => {
      const c = getComputedStyle(e);
      return [c.transitionProperty, c.transitionDuration, c.transitionTimingFunction];
    });
    assert.deepEqual(s, ['width', '0.4s', 'ease']);
    const widths = await page.evaluate(async () => {
      const fill = document.querySelector('.statusbar-fill');
      window.__fake.emit('patch-progress', { patch_id: 0, description: 'x', percent: 100 });
      const seen = [];
      const start = performance.now();
      while (performance.now() - start < 600) {
        await new Promise((r) => requestAnimationFrame(r));
        seen.push(fill.getBoundingClientRect().width);
      }
      return seen;
    });
    const full = (await box(page, '.statusbar-track')).width;
    assert.ok(widths.some((w) => w > 1 && w < full - 1), 'an intermediate width was drawn');
    assert.ok(Math.abs(widths.at(-1) - full) < 0.5);
    await page.close();
  });

  await check('quick links fall back to open_url; title bar buttons', async () => {
    const page = await open();
    await page.click('.ql-item >> nth=1');
    await page.click('.tb-minimize');
    await page.click('.tb-close');
    await page.waitForFunction(() => window.__fake.closed === 1);
    const seen = await page.evaluate(() => {
      const f = window.__fake;
      return { opened: f.opened, calls: f.calls.slice(1), minimized: f.minimized, closed: f.closed };
    });
    // The refused openLink falls back to the open_url command.
    assert.deepEqual(seen, {
      opened: ['https://vandel.site/vote'],
      calls: [{ name: 'open_url', args: { url: 'https://vandel.site/vote' } }],
      minimized: 1,
      closed: 1,
    });
    await page.close();
  });

  await check('document', async () => {
    const page = await open();
    const doc = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]').content,
      title: document.title,
      body: [...document.body.children].map((e) => e.id),
      scroll: [document.documentElement.scrollHeight, document.documentElement.scrollWidth],
      select: getComputedStyle(document.body).userSelect,
      font: getComputedStyle(document.body).fontFamily,
    }));
    assert.deepEqual(doc, {
      lang: 'pt-BR', charset: 'UTF-8', viewport: 'width=device-width, initial-scale=1.0', title: 'Vandel Patcher',
      body: ['root'], scroll: [360, 760], select: 'none', font: '"Segoe UI", Tahoma, sans-serif',
    });
    await page.close();
  });

  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });

  for (const [name, status, message] of results) console.log(`${status.padEnd(4)} ${name}${message ? `\n     ${message}` : ''}`);
  console.log(`screenshots in ${out}`);
  if (results.some((r) => r[1] !== 'ok')) process.exit(1);
}

await main();
