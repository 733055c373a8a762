/*
 * Feeds stylesheet text to collect_drag_selectors and checks which selectors end up in the drag
 * and no-drag lists. The cases fix the reading rules. A rule's whole selector list is one entry,
 * and the last app-region declaration in a rule decides. Comments, strings and at-rules other than
 * @media are stepped over. Text that ends mid-rule is closed as if it were complete.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/webview/drag_regions.hpp"

namespace vandel::webview {
namespace {

using ::testing::ElementsAre;

// A fresh DragSelectors for each call, so one case's entries never carry into the next.
DragSelectors read(std::string_view css) {
  DragSelectors out;
  collect_drag_selectors(css, out);
  return out;
}

TEST(DragRegionsTest, ReadsMarkedRulesOfAMinifiedStylesheet) {
  const auto found = read(
      ".titlebar{display:flex;-webkit-app-region:drag}.btn,.link{-webkit-app-region:no-drag;"
      "cursor:pointer}.plain{color:red}");
  EXPECT_THAT(found.drag, ElementsAre(".titlebar"));
  // The selector list is kept whole, not split at its comma.
  EXPECT_THAT(found.no_drag, ElementsAre(".btn,.link"));
}

TEST(DragRegionsTest, HandlesCommentsStringsAtRulesAndCase) {
  const auto found = read(R"css(
    @charset "utf-8";
    @import url("x.css");
    /* .commented { -webkit-app-region: drag } */
    @font-face { font-family: "A{b}"; src: url(a.woff2); }
    @keyframes spin { from { -webkit-app-region: drag } to { opacity: 1 } }
    @media (min-width: 10px) {
      header   .bar > span[data-x="a{b"] { -WEBKIT-APP-REGION : Drag !important; }
    }
    .top { -webkit-app-region: drag; -webkit-app-region: no-drag }
    .x { content: "-webkit-app-region: drag" }
    .nested { color: red; & .inner { -webkit-app-region: drag } }
  )css");
  // The run of spaces is folded to one and the rule inside @media is read, while the @keyframes
  // step and the nested & rule are not.
  EXPECT_THAT(found.drag, ElementsAre(R"(header .bar > span[data-x="a{b"])"));
  // .top is listed only here because its later no-drag declaration overrides the drag before it.
  EXPECT_THAT(found.no_drag, ElementsAre(".top"));
}

// The end of the text closes whatever is open, as in CSS: a declaration cut there counts.
TEST(DragRegionsTest, BrokenTextEndsQuietly) {
  struct Case {
    std::string_view css;
    std::vector<std::string> drag;
  };
  for (const auto& c : {
           Case{"", {}},
           Case{"}", {}},
           Case{".a{", {}},
           Case{".a{-webkit-app-region:drag", {".a"}},
           Case{".a{-webkit-app-region:drag /* open", {".a"}},
           Case{"/* open", {}},
           Case{".a{b:\"c", {}},
           Case{".a{b:\"c;-webkit-app-region:drag}", {}},  // inside the unclosed string
           Case{"}}.d{-webkit-app-region:drag}", {".d"}},
       }) {
    const auto found = read(c.css);
    EXPECT_EQ(found.drag, c.drag) << c.css;
    EXPECT_TRUE(found.no_drag.empty()) << c.css;
  }
}

}  // namespace
}  // namespace vandel::webview
