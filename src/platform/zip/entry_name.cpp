/*
 * Turns a raw entry name into UTF-8 and decides whether a name is unsafe to extract. With the
 * UTF-8 flag each byte of an invalid sequence becomes U+FFFD and valid sequences are copied
 * unchanged; without it each high byte is mapped through the code page 437 table. Safety checks
 * refuse NUL bytes, absolute paths and ".." components everywhere, and on Windows builds also
 * backslashes, colons, components ending in a dot or space, and device names.
 */
#include "platform/zip/entry_name.hpp"

#include <array>
#include <cstdint>

namespace vandel::zip {
namespace {

// Code points of bytes 0x80..0xFF in code page 437; the lower half is ASCII.
constexpr std::array<char16_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Writes one code point as 1 to 4 UTF-8 bytes, chosen by its size; U+FFFD, for example, takes
// three bytes.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return 1;
  // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // A three-byte form below 0x800 or a four-byte form below 0x10000 is overlong; surrogates and
  // values above 0x10FFFF are not characters, so all of these are refused.
  bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  if (overlong || surrogate || c > 0x10FFFF) return 0;
  return length;
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The names Windows keeps for devices, in any case; "CON.txt" is the device too.
bool is_device_name(std::string_view stem) {
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$") {
    return true;
  }
  // Only the digits 1 to 9 count, so "COM0" passes while "LPT1" does not.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string decode_entry_name(std::string_view raw, bool utf8_flag) {
  std::string out;
  out.reserve(raw.size());
  if (utf8_flag) {
    for (std::size_t i = 0; i < raw.size();) {
      std::size_t length = utf8_sequence(raw, i);
      // Only the first byte of a bad sequence is replaced before checking resumes at the next
      // byte, so a truncated multi-byte sequence gives one U+FFFD per byte.
      if (length == 0) {
        append_utf8(out, 0xFFFD);
        ++i;
      } else {
        out.append(raw.substr(i, length));
        i += length;
      }
    }
    return out;
  }
  for (char c : raw) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      append_utf8(out, kCodePage437High[byte - 0x80]);
    }
  }
  return out;
}

bool name_leaves_folder(std::string_view name) {
  if (name.empty()) return false;
  // A leading slash or backslash makes the name absolute.
  if (is_separator(name[0])) return true;
  bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  // A drive letter followed by a colon, as in "C:foo", names a place outside the target folder.
  if (name.size() >= 2 && letter && name[1] == ':') return true;
  std::size_t start = 0;
  // Components are split on both separators, and the `<=` also checks the last one; "a\.." gives
  // "a" and then "..".
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool name_unsafe_on_windows(std::string_view name) {
  // Backslashes and colons are refused anywhere, not only at the start.
  if (name.find_first_of("\\:") != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    start = end + 1;
    // Empty components from doubled or trailing slashes and "." components are skipped.
    if (component.empty() || component == ".") continue;
    if (component.back() == '.' || component.back() == ' ') return true;
    // The stem is taken up to the first dot, so "aux.tar.gz" checks "aux" and is refused.
    if (is_device_name(component.substr(0, component.find('.')))) return true;
  }
  return false;
}

bool name_is_unsafe(std::string_view name) {
  // NUL and path escapes are refused on every platform; the Windows name rules are added only in
  // Windows builds.
  if (name.find('\0') != std::string_view::npos || name_leaves_folder(name)) return true;
#ifdef _WIN32
  if (name_unsafe_on_windows(name)) return true;
#endif
  return false;
}

}  // namespace vandel::zip
