/*
 * Checks is_page_url, which tells whether a URL belongs to the origin of the page's start URL.
 */
#include "platform/webview/page_origin.hpp"

#include <gtest/gtest.h>

namespace vandel::webview {
namespace {

TEST(PageOrigin, OnlyThePagesOwnOriginPasses) {
  struct Case {
    const char* start;
    const char* url;
    bool page;
  };
  // Scheme and host match regardless of case, and the path, query and fragment do not matter. The
  // host must be exactly the same: not a longer name, not a name followed by a suffix, not a name
  // placed before @. The port must match too, and an absent port does not match 5173. An empty
  // start or an empty URL never passes.
  for (const auto& c : {
           Case{"vandel://localhost/index.html", "vandel://localhost/index.html", true},
           Case{"vandel://localhost/index.html", "VANDEL://LocalHost/assets/x.js?q#f", true},
           Case{"vandel://localhost/index.html", "vandel://localhost", true},
           Case{"vandel://localhost/index.html", "vandel://localhost.evil/", false},
           Case{"vandel://localhost/index.html", "vandel://localhost@evil/", false},
           Case{"vandel://localhost/index.html", "vandel://localhostx/", false},
           Case{"vandel://localhost/index.html", "https://localhost/", false},
           Case{"vandel://localhost/index.html", "https://vandel.site/", false},
           Case{"vandel://localhost/index.html", "about:blank", false},
           Case{"vandel://localhost/index.html", "file:///index.html", false},
           Case{"vandel://localhost/index.html", "data:text/html,vandel://localhost/", false},
           Case{"vandel://localhost/index.html", "", false},
           Case{"http://127.0.0.1:5173/", "http://127.0.0.1:5173/src/main.ts", true},
           Case{"http://127.0.0.1:5173/", "http://127.0.0.1:51730/", false},
           Case{"http://127.0.0.1:5173/", "http://127.0.0.1/", false},
           Case{"", "", false},
       }) {
    EXPECT_EQ(is_page_url(c.start, c.url), c.page) << c.start << " vs " << c.url;
  }
}

}  // namespace
}  // namespace vandel::webview
