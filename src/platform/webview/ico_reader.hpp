#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace vandel::webview {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Decodes the image of an .ico file that has this size and colour depth (bits per
// pixel of its bitmap: 4 for 16 colours, 8 for 256). Bitmap images only; the mask
// makes pixels transparent.
Result<RgbaImage> read_ico_image(std::span<const std::uint8_t> ico, int width, int height,
                                 int bits_per_pixel);

}  // namespace vandel::webview
