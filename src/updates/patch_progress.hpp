#pragma once

#include <cstdint>
#include <string>

namespace vandel {

// Overall percent before downloading the patch at position i of n (single precision,
// truncated, as the screen expects: n = 3 gives 0, 33, 66).
std::uint32_t patch_download_percent(std::uint32_t i, std::uint32_t n);
// Overall percent before extracting the patch at position i of n (16, 50, 83 for n = 3).
std::uint32_t patch_extraction_percent(std::uint32_t i, std::uint32_t n);

std::string downloading_patch_text(const std::string& description, std::uint32_t i,
                                   std::uint32_t n);
std::string applying_patch_text(const std::string& description);

}  // namespace vandel
