/*
 * Reads and writes the client's patch level as decimal text in a file in the client folder.
 * Parsing takes strict UTF-8, trims Unicode white space, allows one plus sign and needs ASCII
 * digits that fit 32 bits. Every read failure gives 0, and write failures are dropped.
 */
#include "state/patch_level.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "state/client_folder.hpp"

namespace vandel {
namespace {

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // Besides the listed code points, only the contiguous range U+2000 to U+200A counts as white
      // space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int extra;
    char32_t c;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
      return std::nullopt;
    }
    // Every continuation byte must be present. For example, with size 3, a two-byte lead at i = 2
    // fails because 3 >= 3.
    if (i + extra >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (b & 0x3F);
    }
    // The per-length minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

}  // namespace

std::optional<std::uint32_t> parse_patch_level(std::string_view text) {
  auto decoded = decode_utf8(text);
  if (!decoded) return std::nullopt;
  auto begin = decoded->begin();
  auto end = decoded->end();
  while (begin != end && is_unicode_white_space(*begin)) ++begin;
  while (end != begin && is_unicode_white_space(*(end - 1))) --end;
  // Only one plus is skipped, and only after trimming, so " +7 " parses to 7 while "++7" fails.
  if (begin != end && *begin == U'+') ++begin;
  if (begin == end) return std::nullopt;
  std::uint64_t value = 0;
  for (auto it = begin; it != end; ++it) {
    if (*it < U'0' || *it > U'9') return std::nullopt;
    value = value * 10 + (*it - U'0');
    // The check runs after every digit, so the 64-bit value cannot overflow, and "4294967296"
    // fails at its last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t read_patch_level(const Config& config) {
  try {
    std::ifstream in(client_folder(config) / kVersionFileName, std::ios::binary);
    // A missing or unopenable file reads as level 0.
    if (!in) return 0;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed read gives 0 instead of parsing partial text.
    if (in.bad()) return 0;
    return parse_patch_level(text).value_or(0);
  } catch (...) {
    // A folder in its place, a read error: the level reads as 0.
    return 0;
  }
}

void write_patch_level(const os::Folder& client, std::uint32_t level) {
  char digits[16];
  // Sixteen bytes hold the ten digits at most that a 32-bit value needs.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, level);
  (void)ec;
  // A level that cannot be written is dropped; the old value stays (or what the failed
  // write left, which reads as a smaller level: those patches come again).
  auto file = client.create_file(kVersionFileName);
  if (!file) return;
  (void)file->write_all(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  (void)file->close();
}

void write_patch_level(const Config& config, std::uint32_t level) {
  // When the folder cannot be opened, nothing is written.
  if (auto client = open_client_folder(config)) write_patch_level(*client, level);
}

}  // namespace vandel
