#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vandel::webview {

// The selectors of the style rules that mark drag regions. WebKitGTK drops
// -webkit-app-region from the CSS object model, so the marking is read from the
// stylesheet text and handed to the page-side script.
struct DragSelectors {
  std::vector<std::string> drag;     // rules with "-webkit-app-region: drag"
  std::vector<std::string> no_drag;  // rules with "-webkit-app-region: no-drag"
};

// Reads style rules at the top level and inside grouping at-rules (@media,
// @supports, @layer, @container); the last declaration in a rule wins.
void collect_drag_selectors(std::string_view css, DragSelectors& out);

}  // namespace vandel::webview
