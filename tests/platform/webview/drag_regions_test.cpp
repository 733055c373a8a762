#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/webview/drag_regions.hpp"

namespace vandel::webview {
namespace {

using ::testing::ElementsAre;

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
  EXPECT_THAT(found.drag, ElementsAre(R"(header .bar > span[data-x="a{b"])"));
  EXPECT_THAT(found.no_drag, ElementsAre(".top"));
}

TEST(DragRegionsTest, BrokenTextEndsQuietly) {
  for (std::string_view css : {"", "}", ".a{", ".a{-webkit-app-region:drag", "/* open", ".a{b:\"c",
                               "}}.d{-webkit-app-region:drag}"}) {
    const auto found = read(css);
    EXPECT_LE(found.drag.size(), 1u) << css;
  }
  EXPECT_THAT(read("}}.d{-webkit-app-region:drag}").drag, ElementsAre(".d"));
}

}  // namespace
}  // namespace vandel::webview
