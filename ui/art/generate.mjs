// Renders the page's pictures and the program icons from the SVG drawings in this folder.
// Rasterised by the system's Chromium (no browser download); encoded here.
// Run: npm run art   (writes ui/public/* and icons/*)
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import gifenc from 'gifenc';
const { GIFEncoder, quantize, nearestColorIndex } = gifenc;
import { sceneSvg } from './scene.mjs';
import { spriteSvg, SPRITE_FRAMES } from './sprite.mjs';
import { portraitSvg } from './portrait.mjs';
import { encodeIco } from './ico.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const publicDir = join(here, '..', 'public');
const iconsDir = join(here, '..', '..', 'icons');

async function withBrowser(fn) {
  const { mkdtempSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const profile = mkdtempSync(join(tmpdir(), 'vandel-art-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    return await fn(browser);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// Renders an SVG document at exactly width × height CSS pixels on a transparent page.
async function rasterise(context, svg, width, height) {
  const page = await context.newPage({});
  await page.setViewportSize({ width, height });
  await page.setContent(
    `<!doctype html><html><body style="margin:0;background:transparent">` +
      `<div style="width:${width}px;height:${height}px">${svg}</div></body></html>`,
  );
  const png = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width, height } });
  await page.close();
  return PNG.sync.read(png);
}

function writeRgbaPng(path, image) {
  const out = new PNG({ width: image.width, height: image.height, colorType: 6 });
  image.data.copy(out.data);
  writeFileSync(path, PNG.sync.write(out, { colorType: 6 }));
}

// Pixels that must be see-through everywhere around the group.
function clearBorder(image, margin) {
  const { width, height, data } = image;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (x < margin || y < margin || x >= width - margin || y >= height - margin) {
        data.fill(0, (y * width + x) * 4, (y * width + x) * 4 + 4);
      }
    }
  }
}

function encodeGif(frames, width, height, delay) {
  const opaque = [];
  for (const f of frames) {
    for (let i = 0; i < f.data.length; i += 4) {
      if (f.data[i + 3] >= 128) opaque.push(f.data[i], f.data[i + 1], f.data[i + 2], 255);
    }
  }
  const palette = quantize(new Uint8Array(opaque), 255, { format: 'rgb565' });
  const transparentIndex = palette.length;
  palette.push([0, 0, 0]);
  while (palette.length < 256) palette.push([0, 0, 0]);
  const gif = GIFEncoder();
  frames.forEach((f, n) => {
    const index = new Uint8Array(width * height);
    for (let p = 0; p < width * height; p++) {
      const d = f.data;
      index[p] = d[p * 4 + 3] < 128
        ? transparentIndex
        : nearestColorIndex(palette.slice(0, transparentIndex), [d[p * 4], d[p * 4 + 1], d[p * 4 + 2]]);
    }
    gif.writeFrame(index, width, height, {
      palette: n === 0 ? palette : undefined,
      delay,
      repeat: 0,
      transparent: true,
      transparentIndex,
      dispose: 2,
    });
  });
  gif.finish();
  return Buffer.from(gif.bytes());
}

const only = process.argv[2];

await withBrowser(async (context) => {
  mkdirSync(publicDir, { recursive: true });
  mkdirSync(iconsDir, { recursive: true });

  if (!only || only === 'bg') {
    const bg = await rasterise(context, sceneSvg(), 1024, 576);
    clearBorder(bg, 2);
    writeRgbaPng(join(publicDir, 'patcher_bg.png'), bg);
  }

  if (!only || only === 'gif') {
    const frames = [];
    for (let n = 0; n < SPRITE_FRAMES; n++) frames.push(await rasterise(context, spriteSvg(n), 167, 154));
    writeFileSync(join(publicDir, 'patcher_rk4.gif'), encodeGif(frames, 167, 154, 100));
  }

  if (!only || only === 'icons') {
    for (const [name, size] of [['32x32.png', 32], ['128x128.png', 128], ['128x128@2x.png', 256]]) {
      writeRgbaPng(join(iconsDir, name), await rasterise(context, portraitSvg(), size, size));
    }
    const small = await rasterise(context, portraitSvg(), 32, 32);
    writeFileSync(join(iconsDir, 'icon.ico'), encodeIco(small));
  }
});
