/*
 * Finds the icon directory entry whose width, height and bitmap bit depth match the request and
 * decodes that bitmap into top-down RGBA. read_ico_image validates the header and directory, skips
 * PNG entries and entries of other depths, then hands the chosen DIB to decode_bitmap.
 * decode_bitmap checks every offset once before reading palette-indexed or 32-bit pixels and
 * turning the AND mask into alpha. All multi-byte fields are read little-endian through u16 and
 * u32.
 */
#include "platform/webview/ico_reader.hpp"

#include <string>

namespace vandel::webview {
namespace {

std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

std::size_t row_bytes(std::size_t bits) {
  // Bitmap rows are padded to whole 32-bit words: 16 pixels at 4 bpp is 64 bits, giving 8 bytes,
  // and a 10-pixel mask row of 10 bits still takes 4 bytes.
  return ((bits + 31) / 32) * 4;
}

Result<RgbaImage> decode_bitmap(std::span<const std::uint8_t> dib, int width, int height) {
  if (dib.size() < 40) return make_error("ico: bitmap header is truncated");
  const std::uint32_t header_size = u32(dib, 0);
  const int bpp = static_cast<int>(u16(dib, 14));
  const std::uint32_t compression = u32(dib, 16);
  std::uint32_t colours = u32(dib, 32);
  if (compression != 0) return make_error("ico: compressed bitmaps are not supported");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 32) {
    return make_error("ico: unsupported colour depth " + std::to_string(bpp));
  }
  // A zero colour count means the full palette for the depth, so 8 bpp gets 1 << 8 = 256 entries.
  if (bpp <= 8 && colours == 0) colours = 1u << bpp;
  if (bpp == 32) colours = 0;

  const std::size_t palette_at = header_size;
  // Each palette entry is 4 bytes: blue, green, red and one unused byte.
  const std::size_t pixels_at = palette_at + std::size_t{colours} * 4;
  const std::size_t xor_row = row_bytes(std::size_t(width) * bpp);
  const std::size_t and_row = row_bytes(std::size_t(width));
  const std::size_t mask_at = pixels_at + xor_row * height;
  // This single bound covers the palette, every pixel row and every mask row, so the reads below
  // need no further checks.
  if (header_size < 40 || mask_at + and_row * height > dib.size()) {
    return make_error("ico: bitmap data is truncated");
  }

  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    // Bitmap rows run bottom to top.
    const std::size_t src_row = pixels_at + xor_row * std::size_t(height - 1 - y);
    const std::size_t mask_row = mask_at + and_row * std::size_t(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* out = &image.rgba[(std::size_t(y) * width + x) * 4];
      if (bpp == 32) {
        const std::size_t p = src_row + std::size_t(x) * 4;
        // 32-bit pixels are stored as BGRA and swapped to RGBA; their own alpha is kept and the
        // mask is not consulted.
        out[0] = dib[p + 2];
        out[1] = dib[p + 1];
        out[2] = dib[p];
        out[3] = dib[p + 3];
        continue;
      }
      const std::size_t bit = std::size_t(x) * bpp;
      const std::uint8_t byte = dib[src_row + bit / 8];
      // Pixels are packed from the most significant bit down. At 4 bpp, x = 3 is bit 12, which
      // lies in byte 1 with shift 8 - 4 - 4 = 0, the low nibble.
      const unsigned shift = 8 - bpp - (bit % 8);
      const unsigned index = (byte >> shift) & ((1u << bpp) - 1);
      if (index >= colours) return make_error("ico: pixel refers past the palette");
      const std::size_t c = palette_at + std::size_t{index} * 4;
      out[0] = dib[c + 2];
      out[1] = dib[c + 1];
      out[2] = dib[c];
      // A set mask bit makes the pixel fully transparent.
      const bool masked = (dib[mask_row + x / 8] >> (7 - x % 8)) & 1;
      out[3] = masked ? 0 : 255;
    }
  }
  return image;
}

}  // namespace

Result<RgbaImage> read_ico_image(std::span<const std::uint8_t> ico, int width, int height,
                                 int bits_per_pixel) {
  // An icon file starts with a reserved zero word and then type 1.
  if (ico.size() < 6 || u16(ico, 0) != 0 || u16(ico, 2) != 1) {
    return make_error("ico: not an icon file");
  }
  const std::uint32_t count = u16(ico, 4);
  if (ico.size() < 6 + std::size_t{count} * 16) return make_error("ico: directory is truncated");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + std::size_t{i} * 16;
    // A directory size byte of 0 stands for 256.
    const int w = ico[entry] == 0 ? 256 : ico[entry];
    const int h = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    const std::uint32_t size = u32(ico, entry + 8);
    const std::uint32_t offset = u32(ico, entry + 12);
    if (w != width || h != height) continue;
    // Written as size > remaining bytes so that offset + size cannot overflow.
    if (offset > ico.size() || size > ico.size() - offset) {
      return make_error("ico: image lies outside the file");
    }
    const auto image = ico.subspan(offset, size);
    // PNG-coded images are true colour; the bitmap header carries the real depth.
    if (image.size() >= 16 && image[0] == 0x89 && image[1] == 'P') continue;
    if (image.size() < 40) return make_error("ico: bitmap header is truncated");
    // The depth is taken from the bitmap's own header, not from the directory entry. A matching
    // size with bad bounds fails at once instead of trying later entries.
    if (static_cast<int>(u16(image, 14)) != bits_per_pixel) continue;
    return decode_bitmap(image, width, height);
  }
  return make_error("ico: no " + std::to_string(width) + "x" + std::to_string(height) +
                    " image with " + std::to_string(bits_per_pixel) + " bits per pixel");
}

}  // namespace vandel::webview
