#pragma once

#include <cstdint>
#include <string>

namespace vandel {

// Bytes as whole MiB, rounded to nearest with ties to even (1.5 MiB -> 2, 2.5 MiB -> 2).
std::string format_mib(std::uint64_t bytes);

// "Baixando... R / T MB" or "Retomando... R / T MB".
std::string download_text(bool resuming, std::uint64_t received, std::uint64_t total);

// received x 85 / total in 64-bit integers; not clamped (a resumed download without a
// length goes past 85 on purpose). total must not be 0.
std::uint32_t download_percent(std::uint64_t received, std::uint64_t total);

// "Extraindo... (i+1/n)" at 86 + 13 i / n.
std::string extracting_text(std::uint32_t i, std::uint32_t n);
std::uint32_t extracting_percent(std::uint32_t i, std::uint32_t n);

}  // namespace vandel
