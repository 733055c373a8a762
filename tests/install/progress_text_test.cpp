/*
 * Pins the Portuguese progress texts and the percent arithmetic: each patch's download and
 * extraction steps, the archive download's range up to 85, and extraction above it.
 */
#include <gtest/gtest.h>

#include "install/download_progress.hpp"
#include "updates/patch_progress.hpp"

namespace vandel {
namespace {

TEST(PatchPercent, SinglePrecisionTruncated) {
  std::vector<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < 3; ++i) {
    seen.push_back(patch_download_percent(i, 3));
    seen.push_back(patch_extraction_percent(i, 3));
  }
  // With three patches each half of a patch spans 100/6 points, truncated: patch 1's extraction
  // starts at 3×100/6 = 50, and patch 0's at 16.67, shown as 16.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 16, 33, 50, 66, 83}));
  EXPECT_EQ(patch_download_percent(0, 1), 0u);
  EXPECT_EQ(patch_extraction_percent(0, 1), 50u);
  EXPECT_EQ(downloading_patch_text("Mapas \"novos\"", 1, 3), "Baixando Mapas \"novos\" (2/3)");
  EXPECT_EQ(applying_patch_text("Mapas"), "Aplicando Mapas...");
}

TEST(DownloadText, MebibytesRoundHalfToEven) {
  constexpr std::uint64_t kMiB = 1048576;
  EXPECT_EQ(format_mib(kMiB / 2), "0");
  // Halves go to the even neighbour: 1.5 MiB shows 2, and 2.5 MiB shows 2 as well.
  EXPECT_EQ(format_mib(kMiB + kMiB / 2), "2");
  EXPECT_EQ(format_mib(2 * kMiB + kMiB / 2), "2");
  EXPECT_EQ(format_mib(3 * kMiB + kMiB / 2), "4");
  EXPECT_EQ(format_mib(0), "0");
  EXPECT_EQ(download_text(true, 812 * kMiB, 3107 * kMiB), "Retomando... 812 / 3107 MB");
  EXPECT_EQ(download_text(false, 0, 10 * kMiB), "Baixando... 0 / 10 MB");
}

TEST(DownloadPercent, IntegerAndUnclamped) {
  EXPECT_EQ(download_percent(0, 100), 0u);
  // The values match 85×done/total truncated: 99 of 100 gives 84.15, shown as 84, and 300 of 100
  // gives 255 because overshoot is not capped.
  EXPECT_EQ(download_percent(99, 100), 84u);
  EXPECT_EQ(download_percent(100, 100), 85u);
  EXPECT_EQ(download_percent(300, 100), 255u);
  // Large archives stay exact in 64 bits.
  EXPECT_EQ(download_percent(3ull << 40, 4ull << 40), 63u);
}

TEST(ExtractingProgress, PercentsForFourEntries) {
  std::vector<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < 4; ++i) seen.push_back(extracting_percent(i, 4));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{86, 89, 92, 95}));
  EXPECT_EQ(extracting_percent(0, 1), 86u);
  EXPECT_EQ(extracting_percent(999, 1000), 98u);
  EXPECT_EQ(extracting_text(3, 4), "Extraindo... (4/4)");
}

}  // namespace
}  // namespace vandel
