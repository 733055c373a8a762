#include "install/download_progress.hpp"

#include <cmath>

namespace vandel {

std::string format_mib(std::uint64_t bytes) {
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  const double mib = std::nearbyint(static_cast<double>(bytes) / 1048576.0);
  return std::to_string(static_cast<std::uint64_t>(mib));
}

std::string download_text(bool resuming, std::uint64_t received, std::uint64_t total) {
  return std::string(resuming ? "Retomando" : "Baixando") + "... " + format_mib(received) + " / " +
         format_mib(total) + " MB";
}

std::uint32_t download_percent(std::uint64_t received, std::uint64_t total) {
  return static_cast<std::uint32_t>(received * 85 / total);
}

std::string extracting_text(std::uint32_t i, std::uint32_t n) {
  return "Extraindo... (" + std::to_string(static_cast<std::uint64_t>(i) + 1) + "/" +
         std::to_string(n) + ")";
}

std::uint32_t extracting_percent(std::uint32_t i, std::uint32_t n) {
  // Unsigned 32-bit arithmetic as the screen expects; 13 * i stays in range for real archives.
  return 86 + (13u * i) / n;
}

}  // namespace vandel
