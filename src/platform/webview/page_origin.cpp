#include "platform/webview/page_origin.hpp"

#include "common/ascii.hpp"

namespace vandel::webview {

std::string origin_of(std::string_view url) {
  const auto separator = url.find("://");
  // A URL with no "://", or with nothing before it, has no scheme and so gets an empty origin.
  if (separator == std::string_view::npos || separator == 0) return {};
  for (char c : url.substr(0, separator)) {
    const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!scheme_char) return {};
  }
  const auto authority_start = separator + 3;
  const auto authority_end = url.find_first_of("/?#\\", authority_start);
  const auto authority = url.substr(authority_start, authority_end == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : authority_end - authority_start);
  if (authority.empty()) return {};
  return ascii_lower(url.substr(0, authority_start)) + ascii_lower(authority);
}

bool is_page_url(std::string_view start_url, std::string_view url) {
  const std::string page = origin_of(start_url);
  // An empty start origin matches nothing, not even another URL whose origin is empty.
  return !page.empty() && origin_of(url) == page;
}

}  // namespace vandel::webview
