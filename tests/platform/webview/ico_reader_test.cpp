/*
 * Builds icon files in memory and checks that read_ico_image picks the image of the asked depth.
 * It must return that image as top-down RGBA, with the AND mask applied as alpha. palette_bitmap
 * writes one bitmap image: a 40-byte header, a BGR palette, bottom-up pixel rows padded to four
 * bytes, then a one-bit mask. icon_file puts such images behind an icon directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/webview/ico_reader.hpp"

namespace vandel::webview {
namespace {

// Little-endian, low byte first.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& b, unsigned v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// A palette bitmap whose pixel (x, y) (top-down) has colour index (x + y) % colours,
// palette entry i being (r, g, b) = (i, 2i, 3i); column 0 is masked out.
std::vector<std::uint8_t> palette_bitmap(int size, int bpp) {
  const unsigned colours = 1u << bpp;
  std::vector<std::uint8_t> b;
  put32(b, 40);
  put32(b, size);
  // The height is doubled because an icon bitmap counts its colour rows and its mask rows
  // together.
  put32(b, size * 2);
  put16(b, 1);
  put16(b, bpp);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  // Palette entries are stored blue, green, red, reserved, so entry 4 is written 12, 8, 4, 0 and
  // reads as (r, g, b) = (4, 8, 12).
  for (unsigned i = 0; i < colours; ++i) {
    b.push_back(3 * i);
    b.push_back(2 * i);
    b.push_back(i);
    b.push_back(0);
  }
  // Rows pad to whole 32-bit words: 32 pixels give 16 bytes at 4 bpp and 32 bytes at 8 bpp.
  const int row = ((size * bpp + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> line(row, 0);
    for (int x = 0; x < size; ++x) {
      const unsigned index = (x + y) % colours;
      const int bit = x * bpp;
      // Pixels fill each byte from its high bits. At 4 bpp, x = 3 starts at bit 12, so it goes in
      // byte 1 with shift 0, the low nibble.
      line[bit / 8] |= index << (8 - bpp - bit % 8);
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  const int mask_row = ((size + 31) / 32) * 4;
  for (int y = 0; y < size; ++y) {
    std::vector<std::uint8_t> line(mask_row, 0);
    // The top bit of each mask row is pixel 0; setting it makes column 0 transparent.
    line[0] = 0x80;
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

std::vector<std::uint8_t> icon_file(const std::vector<std::vector<std::uint8_t>>& images) {
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);
  put16(file, images.size());
  // Image data starts after the 6-byte header and one 16-byte entry per image, which is 38 for two
  // images.
  unsigned offset = 6 + 16 * images.size();
  for (const auto& image : images) {
    file.push_back(32);
    file.push_back(32);
    file.push_back(0);
    file.push_back(0);
    put16(file, 1);
    put16(file, 0);  // some writers leave the entry's depth unset
    put32(file, image.size());
    put32(file, offset);
    offset += image.size();
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  return file;
}

// Both entries declare depth 0, so the depth must come from each bitmap's own header.
TEST(IcoReaderTest, PicksTheImageOfTheAskedDepth) {
  const auto file = icon_file({palette_bitmap(32, 8), palette_bitmap(32, 4)});
  for (int bpp : {4, 8}) {
    auto image = read_ico_image(file, 32, 32, bpp);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->rgba.size(), 32u * 32u * 4u);
    const unsigned colours = 1u << bpp;
    auto pixel = [&](int x, int y) { return &image->rgba[(y * 32 + x) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "masked column";
    // At 4 bpp, (5, 31) has index 36 % 16 = 4, so it is expected as (4, 8, 12, 255).
    for (auto [x, y] : {std::pair{5, 31}, std::pair{17, 0}, std::pair{31, 9}}) {
      const unsigned index = (x + y) % colours;
      const auto* p = pixel(x, y);
      EXPECT_EQ(p[0], index) << bpp << " " << x << "," << y;
      EXPECT_EQ(p[1], 2 * index);
      EXPECT_EQ(p[2], 3 * index);
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(IcoReaderTest, MissingOrBrokenImagesAreErrors) {
  EXPECT_FALSE(read_ico_image(icon_file({palette_bitmap(32, 8)}), 32, 32, 4));
  // Four bytes, shorter than the six-byte header, with a type of 2.
  EXPECT_FALSE(read_ico_image(std::vector<std::uint8_t>{0, 0, 2, 0}, 32, 32, 4));
  auto truncated = icon_file({palette_bitmap(32, 4)});
  // The 4 bpp image is 744 bytes (40 header, 64 palette, 512 pixels, 128 mask), so the cut falls
  // inside its mask.
  truncated.resize(truncated.size() - 100);
  EXPECT_FALSE(read_ico_image(truncated, 32, 32, 4));
}

}  // namespace
}  // namespace vandel::webview
