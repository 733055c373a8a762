/*
 * Parses a Content-Range value into optional first, last and total byte positions. Only the
 * "bytes" unit is accepted, and ranges that contradict themselves are rejected.
 */
#include <charconv>

#include "platform/http/http_client.hpp"

namespace vandel::http {
namespace {

// A whole decimal number, or "*" (left unset).
bool read_number(std::string_view text, std::optional<std::uint64_t>& out) {
  // The "*" form leaves `out` unset and counts as success.
  if (text == "*") return true;
  if (text.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, a sign, spaces and values beyond 64 bits all fail here.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
  constexpr std::string_view kUnit = "bytes ";
  // The unit is matched case-sensitively, including its single space.
  if (value.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const auto slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ContentRange range;
  if (!read_number(value.substr(slash + 1), range.total)) return std::nullopt;
  const auto span = value.substr(0, slash);
  if (span == "*") return range.total ? std::optional(range) : std::nullopt;
  const auto dash = span.find('-');
  // A star on only one side of the dash is rejected, as is a reversed span such as "5-3".
  if (dash == std::string_view::npos || span.substr(0, dash) == "*" ||
      span.substr(dash + 1) == "*" || !read_number(span.substr(0, dash), range.first) ||
      !read_number(span.substr(dash + 1), range.last) || *range.last < *range.first) {
    return std::nullopt;
  }
  // Positions start at zero, so "bytes 0-999/1000" passes but "bytes 0-1000/1000" fails.
  if (range.total && *range.last >= *range.total) return std::nullopt;
  return range;
}

}  // namespace vandel::http
