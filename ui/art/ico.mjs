// Writes an icon file with two 32 × 32 bitmaps of one picture: 16 colours (4 bpp) and 256 colours (8 bpp).
import gifenc from 'gifenc';
const { quantize, nearestColorIndex } = gifenc;

function paletteFor(image, colours) {
  const palette = quantize(image.data, colours, { format: 'rgb565' });
  while (palette.length < colours) palette.push([0, 0, 0]);
  return palette.slice(0, colours);
}

// One DIB entry: header, palette, bottom-up XOR bitmap, bottom-up AND mask.
function dibEntry(image, bpp) {
  const { width, height, data } = image;
  const colours = 1 << bpp;
  const palette = paletteFor(image, colours);
  const rowBytes = Math.ceil((width * bpp) / 32) * 4;
  const maskRowBytes = Math.ceil(width / 32) * 4;
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(width, 4);
  header.writeInt32LE(height * 2, 8); // XOR and AND bitmaps together
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(bpp, 14);
  header.writeUInt32LE(0, 16);
  header.writeUInt32LE((rowBytes + maskRowBytes) * height, 20);
  header.writeUInt32LE(colours, 32);
  const table = Buffer.alloc(colours * 4);
  palette.forEach(([r, g, b], i) => {
    table[i * 4] = b;
    table[i * 4 + 1] = g;
    table[i * 4 + 2] = r;
  });
  const pixels = Buffer.alloc(rowBytes * height);
  const mask = Buffer.alloc(maskRowBytes * height);
  for (let y = 0; y < height; y++) {
    const row = height - 1 - y;
    for (let x = 0; x < width; x++) {
      const p = (y * width + x) * 4;
      if (data[p + 3] < 128) {
        mask[row * maskRowBytes + (x >> 3)] |= 0x80 >> (x & 7);
        continue; // index 0 under a set mask bit shows through
      }
      const i = nearestColorIndex(palette, [data[p], data[p + 1], data[p + 2]]);
      if (bpp === 8) pixels[row * rowBytes + x] = i;
      else pixels[row * rowBytes + (x >> 1)] |= x & 1 ? i : i << 4;
    }
  }
  return { bytes: Buffer.concat([header, table, pixels, mask]), colours };
}

export function encodeIco(image) {
  const entries = [dibEntry(image, 4), dibEntry(image, 8)];
  const head = Buffer.alloc(6 + 16 * entries.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(entries.length, 4);
  let offset = head.length;
  entries.forEach((e, n) => {
    const d = 6 + n * 16;
    head[d] = image.width;
    head[d + 1] = image.height;
    head[d + 2] = e.colours === 256 ? 0 : e.colours;
    head[d + 3] = 0;
    head.writeUInt16LE(1, d + 4);
    head.writeUInt16LE(e.colours === 256 ? 8 : 4, d + 6);
    head.writeUInt32LE(e.bytes.length, d + 8);
    head.writeUInt32LE(offset, d + 12);
    offset += e.bytes.length;
  });
  return Buffer.concat([head, ...entries.map((e) => e.bytes)]);
}
