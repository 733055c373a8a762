/*
 * Maps the embedded page's start address onto the https origin that WebView2 can intercept, and
 * extracts the path a request asks for.
 */
#include "platform/webview/win_page_address.hpp"

#include "platform/webview/app_context.hpp"

namespace vandel::webview {

std::string webview2_start_url(std::string_view start_url) {
  const std::string_view embedded = kPageOrigin;
  if (start_url.substr(0, embedded.size()) != embedded) return std::string(start_url);
  const auto rest = start_url.substr(embedded.size());
  // The rest must be empty or start with '/'. Otherwise an address whose host merely starts with
  // kPageOrigin's text would be rewritten.
  if (!rest.empty() && rest.front() != '/') return std::string(start_url);
  return kWebView2PageOrigin + std::string(rest);
}

std::string request_path(std::string_view url) {
  const auto separator = url.find("://");
  // Without "://", the path search starts at the beginning of the string.
  const auto authority = separator == std::string_view::npos ? 0 : separator + 3;
  const auto path_start = url.find_first_of("/?#", authority);
  if (path_start == std::string_view::npos || url[path_start] != '/') return "/";
  const auto path_end = url.find_first_of("?#", path_start);
  return std::string(url.substr(path_start, path_end == std::string_view::npos
                                                ? std::string_view::npos
                                                : path_end - path_start));
}

}  // namespace vandel::webview
