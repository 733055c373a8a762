/*
 * Computes overall progress percents in single-precision float, truncated with saturation, and
 * builds the Portuguese status texts for each step of a patch.
 */
#include "updates/patch_progress.hpp"

#include <cmath>
#include <limits>

namespace vandel {
namespace {

// Saturating float to u32 conversion, truncating toward zero.
std::uint32_t to_percent(float value) {
  // !(value > 0) also sends NaN, such as 0/0, to 0.
  if (!(value > 0.0f)) return 0;
  // 4294967296 is 2^32, the first value that does not fit in u32.
  if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t patch_download_percent(std::uint32_t i, std::uint32_t n) {
  return to_percent(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
}

std::uint32_t patch_extraction_percent(std::uint32_t i, std::uint32_t n) {
  // Example: i = 1 and n = 3 give 1.5 / 3 * 100 = 50.
  return to_percent((static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 100.0f);
}

std::string downloading_patch_text(const std::string& description, std::uint32_t i,
                                   std::uint32_t n) {
  // Positions are shown one-based, so i = 0 of 3 reads "(1/3)".
  return "Baixando " + description + " (" + std::to_string(i + 1) + "/" + std::to_string(n) + ")";
}

std::string applying_patch_text(const std::string& description) {
  return "Aplicando " + description + "...";
}

}  // namespace vandel
