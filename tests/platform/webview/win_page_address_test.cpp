#include "platform/webview/win_page_address.hpp"

#include <gtest/gtest.h>

#include "platform/webview/app_context.hpp"
#include "platform/webview/page_origin.hpp"

namespace vandel::webview {
namespace {

TEST(WebView2PageAddress, EmbeddedPageMovesToItsHttpsOriginAndDevServerStays) {
  const struct {
    const char* start;
    const char* served;
  } cases[] = {
      {"vandel://localhost/index.html", "https://vandel.localhost/index.html"},
      {"vandel://localhost", "https://vandel.localhost"},
      {"http://127.0.0.1:5173/", "http://127.0.0.1:5173/"},
      // Only the page's own origin moves, not a host that merely begins like it.
      {"vandel://localhost.example/index.html", "vandel://localhost.example/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(webview2_start_url(c.start), c.served) << c.start;
  // The moved start URL still makes its own assets pass is_page_url.
  EXPECT_TRUE(is_page_url(webview2_start_url(std::string(kPageOrigin) + "/index.html"),
                          "https://vandel.localhost/assets/index.js"));
}

TEST(WebView2PageAddress, RequestPathDropsQueryAndFragment) {
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"https://vandel.localhost/index.html", "/index.html"},
      {"https://vandel.localhost/assets/index-1a2b.js?v=3", "/assets/index-1a2b.js"},
      {"https://vandel.localhost/patcher_bg.png#x", "/patcher_bg.png"},
      {"https://vandel.localhost", "/"},
      {"https://vandel.localhost?x=1", "/"},
      {"https://vandel.localhost/", "/"},
  };
  // A URL with no path, even one with a query, gives "/".
  for (const auto& c : cases) EXPECT_EQ(request_path(c.url), c.path) << c.url;
}

}  // namespace
}  // namespace vandel::webview
