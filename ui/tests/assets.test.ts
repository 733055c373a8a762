// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';

const ui = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const read = (...p: string[]) => readFileSync(join(ui, ...p));

// Walks a GIF's blocks and reports what the shell and the players' browsers will see.
function gifFacts(d: Buffer) {
  expect(d.subarray(0, 6).toString('latin1')).toBe('GIF89a');
  const facts = { width: d.readUInt16LE(6), height: d.readUInt16LE(8), frames: 0, delays: [] as number[],
    transparent: [] as boolean[], loops: null as number | null };
  let p = 13;
  if (d[10] & 0x80) p += 3 * (1 << ((d[10] & 7) + 1));
  const skipSubBlocks = () => {
    while (d[p] !== 0) p += d[p] + 1;
    p++;
  };
  while (p < d.length && d[p] !== 0x3b) {
    if (d[p] === 0x21 && d[p + 1] === 0xf9) {
      facts.transparent.push((d[p + 3] & 1) === 1);
      facts.delays.push(d.readUInt16LE(p + 4));
      p += 2;
      skipSubBlocks();
    } else if (d[p] === 0x21 && d[p + 1] === 0xff) {
      if (d.subarray(p + 3, p + 14).toString('latin1') === 'NETSCAPE2.0') facts.loops = d.readUInt16LE(p + 16);
      p += 2;
      skipSubBlocks();
    } else if (d[p] === 0x21) {
      p += 2;
      skipSubBlocks();
    } else if (d[p] === 0x2c) {
      facts.frames++;
      const packed = d[p + 9];
      p += 10;
      if (packed & 0x80) p += 3 * (1 << ((packed & 7) + 1));
      p++; // LZW minimum code size
      skipSubBlocks();
    } else {
      throw new Error(`unexpected GIF block ${d[p]} at ${p}`);
    }
  }
  return facts;
}

describe('page pictures and icons', () => {
  it('the hero picture is 1024 × 576 RGBA with a see-through surround', () => {
    const png = PNG.sync.read(read('public', 'patcher_bg.png'));
    expect([png.width, png.height]).toEqual([1024, 576]);
    const alpha = (x: number, y: number) => png.data[(y * png.width + x) * 4 + 3];
    for (let x = 0; x < png.width; x++) expect(alpha(x, 0) + alpha(x, png.height - 1)).toBe(0);
    for (let y = 0; y < png.height; y++) expect(alpha(0, y) + alpha(png.width - 1, y)).toBe(0);
    let opaque = 0;
    for (let i = 3; i < png.data.length; i += 4) if (png.data[i] === 255) opaque++;
    expect(opaque / (png.width * png.height)).toBeGreaterThan(0.2);
    // Colour type 6: RGBA in the file itself.
    expect(read('public', 'patcher_bg.png')[25]).toBe(6);
  });

  it('the animation is 167 × 154, 8 frames of 100 ms, looping forever, transparent', () => {
    const f = gifFacts(read('public', 'patcher_rk4.gif'));
    expect([f.width, f.height, f.frames]).toEqual([167, 154, 8]);
    expect(f.delays).toEqual(Array(8).fill(10));
    expect(f.transparent).toEqual(Array(8).fill(true));
    expect(f.loops).toBe(0);
  });

  it('icon.ico holds two 32 × 32 bitmaps, 16 and 256 colours', () => {
    const d = read('..', 'icons', 'icon.ico');
    expect([d.readUInt16LE(0), d.readUInt16LE(2), d.readUInt16LE(4)]).toEqual([0, 1, 2]);
    const entries = [0, 1].map((n) => {
      const e = 6 + n * 16;
      const offset = d.readUInt32LE(e + 12);
      return { w: d[e], h: d[e + 1], colours: d[e + 2], bpp: d.readUInt16LE(e + 6), size: d.readUInt32LE(e + 8),
        dibBpp: d.readUInt16LE(offset + 14), dibHeight: d.readInt32LE(offset + 8), end: offset + d.readUInt32LE(e + 8) };
    });
    expect(entries.map(({ w, h, colours, bpp, dibBpp, dibHeight }) => [w, h, colours, bpp, dibBpp, dibHeight])).toEqual([
      [32, 32, 16, 4, 4, 64],
      [32, 32, 0, 8, 8, 64],
    ]);
    expect(entries[1].end).toBe(d.length);
  });

  it.each([
    ['32x32.png', 32],
    ['128x128.png', 128],
    ['128x128@2x.png', 256],
  ])('icons/%s is %i square RGBA', (name, size) => {
    const buf = read('..', 'icons', name);
    const png = PNG.sync.read(buf);
    expect([png.width, png.height, buf[25]]).toEqual([size, size, 6]);
  });
});
