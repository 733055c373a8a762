/*
 * Parses and serialises the host of an http or https URL. parse_special_host takes one of two
 * paths. A bracketed host is parsed as IPv6 and written back in lowercase compressed hex. Any
 * other host is percent-decoded, mapped to lowercase ASCII (through libidn2 when it has non-ASCII
 * bytes or an "xn--" label) and checked for forbidden bytes. When its last label looks numeric,
 * the whole domain must then parse as IPv4 and comes back in dotted decimal. percent_decode is
 * exported alongside it.
 */
#include "host.hpp"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/ascii.hpp"

namespace vandel::url::detail {
namespace {

// Answers -1 for a non-hex character; callers reading octal or decimal add their own radix check.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checked on the decoded, mapped result, so a forbidden byte written as "%2F" or similar is still
// caught.
bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Always returns at least one part: "a..b" gives "a", "", "b", and "a." gives "a", "", so a final
// dot shows up as an empty last part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// An IPv4 part in decimal, octal ("0" prefix) or hex ("0x" prefix). Values are capped
// above 2^32 so overflow cannot hide an out-of-range part.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x" alone leaves no digits and yields 0; a lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(c);
    // hex_value accepts a to f, so this radix check is what rejects "9" in octal or "a" in
    // decimal.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // 2^33 is above every bound a part is later checked against (at most 2^32), and clamping there
    // keeps value * 16 from wrapping.
    if (value > (1ULL << 33)) value = 1ULL << 33;
  }
  return value;
}

// Decides whether the domain must be treated as IPv4: the last label, ignoring one trailing dot,
// is all decimal digits or a valid IPv4 number, as in "example.0x1f". A domain that is only an
// empty label is not numeric.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  // Only one trailing dot is allowed; an empty part anywhere else fails in parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t n = numbers.size();
  if (numbers.back() >= (1ULL << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t address = numbers.back();
  // Part i supplies byte i from the top: 8*(3-i) bits up.
  for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  // Writes the four bytes most significant first, dots between them.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift) out += '.';
  }
  return out;
}

using Ipv6 = std::array<std::uint16_t, 8>;

// The dotted IPv4 tail of an IPv6 address ("::ffff:1.2.3.4"), written into two pieces
// from `piece` on. Leading zeros and numbers above 255 are refused.
bool parse_ipv4_in_ipv6(std::string_view input, std::size_t p, Ipv6& address, int& piece) {
  // p is where the dotted text starts; at() yields NUL past the end, which ends each digit loop.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  // The tail needs two whole pieces, so it cannot start after piece 6.
  if (piece > 6) return false;
  int numbers_seen = 0;
  while (p < input.size()) {
    int ipv4_piece = -1;
    if (numbers_seen > 0) {
      if (at(p) != '.' || numbers_seen >= 4) return false;
      ++p;
    }
    if (!(at(p) >= '0' && at(p) <= '9')) return false;
    while (at(p) >= '0' && at(p) <= '9') {
      const int number = at(p) - '0';
      if (ipv4_piece == -1) {
        ipv4_piece = number;
      } else if (ipv4_piece == 0) {
        return false;
      } else {
        ipv4_piece = ipv4_piece * 10 + number;
      }
      if (ipv4_piece > 255) return false;
      ++p;
    }
    // Each number supplies one byte, shifted in below any number already in this piece.
    address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
    ++numbers_seen;
    // Two numbers complete a piece, so four numbers fill pieces piece and piece+1.
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

// Moves the pieces after a "::" to the end of the address, zeros filling the gap.
void expand_compression(Ipv6& address, int compress, int piece) {
  // Swaps from the back. With compress 1 and piece 3 (pieces written at 1 and 2), address[2] moves
  // to 7 and address[1] to 6, leaving zeros in 1 to 5.
  int swaps = piece - compress;
  piece = 7;
  while (piece != 0 && swaps > 0) {
    std::swap(address[piece], address[compress + swaps - 1]);
    --piece;
    --swaps;
  }
}

// Reads up to eight 16-bit pieces of at most four hex digits each, at most one "::" marking a gap
// of zeros, and an optional dotted IPv4 tail.
std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  // A leading colon must be "::"; it marks the compression after piece 0, as the standard's parser
  // counts it.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < input.size()) {
    // A ninth piece would not fit.
    if (piece == 8) return std::nullopt;
    if (input[p] == ':') {
      // A second "::" is refused.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four digits are read; a fifth is then neither ":" nor the end, so the address is
    // refused.
    while (length < 4 && hex_value(at(p)) >= 0) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // p - length rewinds to the digits just read, since they are the first IPv4 number.
      if (length == 0 || !parse_ipv4_in_ipv6(input, p - length, address, piece)) {
        return std::nullopt;
      }
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon, as in "1:2:", is refused.
      if (p >= input.size()) return std::nullopt;
    } else if (p < input.size()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    expand_compression(address, compress, piece);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is compressed.
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Strictly greater keeps the first run on a tie, and best_length starting at 1 leaves single
    // zeros uncompressed. For example, 1:0:0:2:0:0:0:3 compresses pieces 4 to 6, giving
    // "[1:0:0:2::3]".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    // Skips the rest of the compressed zero run.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // A run starting at piece 0 has no colon before it, so it writes both; otherwise the
      // previous piece's colon supplies one.
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    unsigned value = address[i];
    // Lowercase hex without leading zeros; the do-while writes "0" for a zero piece.
    do {
      piece.insert(piece.begin(), kHex[value % 16]);
      value /= 16;
    } while (value);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Matches "xn--" in any case, so such labels reach libidn2 even when all ASCII and are validated
// there.
bool has_punycode_label(std::string_view domain) {
  for (auto label : split_dots(domain)) {
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  // Plain ASCII without punycode labels is only lowercased; forbidden bytes are checked by the
  // caller.
  if (is_ascii(domain) && !has_punycode_label(domain)) {
    return ascii_lower(domain);
  }
  // Non-transitional UTS #46 processing; libidn2 also validates punycode labels.
  char* ascii = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  // Any libidn2 failure makes the host invalid.
  if (rc != IDN2_OK) return std::nullopt;
  std::string out = ascii_lower(ascii);
  idn2_free(ascii);
  // A domain that maps to nothing is refused.
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" needs two hex digits after it; "%4" or "%zz" are copied as they are. Decoded bytes may
    // be anything, NUL included, so callers must check the result.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

std::optional<std::string> parse_special_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    // The closing bracket must be the last character; only the text between the brackets is IPv6.
    if (input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // Decoding comes before mapping, so "%41" is treated as "A" and then lowercased.
  const std::string domain = percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (unsigned char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace vandel::url::detail
