/*
 * Scans stylesheet text with a small hand-written parser to collect the selectors of style rules
 * whose app-region value is drag or no-drag. CssScanner moves one position through the text. rules
 * reads preludes, recurses into grouping at-rules and skips other at-rule blocks. It hands each
 * style rule's body to declarations, which returns the last region value found. Comments and
 * quoted strings are stepped over everywhere, so their braces and semicolons never end a block,
 * and collect_drag_selectors restarts rules until the text is used up.
 */
#include "platform/webview/drag_regions.hpp"

#include <algorithm>
#include <cctype>

#include "common/ascii.hpp"

namespace vandel::webview {
namespace {

class CssScanner {
 public:
  explicit CssScanner(std::string_view css) : css_(css) {}

  bool done() const { return pos_ >= css_.size(); }

  // Rules until the end of the text or the '}' that closes the current block.
  void rules(DragSelectors& out) {
    while (pos_ < css_.size()) {
      skip_space_and_comments();
      if (pos_ >= css_.size()) return;
      if (css_[pos_] == '}') {
        ++pos_;
        return;
      }
      std::string prelude = read_until("{;");
      if (pos_ >= css_.size()) return;
      // The stop character is consumed here; read_until also halts at '}' at this level, which
      // ends the current block.
      const char stop = css_[pos_++];
      if (stop == '}') return;    // a block closed without a rule
      if (stop == ';') continue;  // a statement at-rule such as @import
      if (!prelude.empty() && prelude[0] == '@') {
        if (is_grouping(prelude)) {
          rules(out);
        } else {
          skip_block();
        }
        continue;
      }
      const std::string value = declarations();
      if (value == "drag") out.drag.push_back(prelude);
      if (value == "no-drag") out.no_drag.push_back(prelude);
    }
  }

 private:
  static std::string trim(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return std::string(text.substr(a, b - a));
  }

  static bool is_grouping(const std::string& prelude) {
    // The at-keyword ends at white space, '(' or '{', so "@media(min-width:1px)" still yields
    // "@media"; matching ignores case.
    const std::string at = ascii_lower(prelude.substr(0, prelude.find_first_of(" \t\r\n({")));
    return at == "@media" || at == "@supports" || at == "@layer" || at == "@container" ||
           at == "@document" || at == "@scope";
  }

  void skip_space_and_comments() {
    while (pos_ < css_.size()) {
      if (std::isspace(static_cast<unsigned char>(css_[pos_]))) {
        ++pos_;
      } else if (css_.substr(pos_, 2) == "/*") {
        const auto close = css_.find("*/", pos_ + 2);
        pos_ = close == std::string_view::npos ? css_.size() : close + 2;
      } else {
        return;
      }
    }
  }

  // Text up to one of the stop characters at this nesting level, with comments
  // dropped, strings kept whole and runs of white space made one space.
  std::string read_until(std::string_view stops) {
    std::string text;
    int parens = 0;
    while (pos_ < css_.size()) {
      const char c = css_[pos_];
      // Inside parentheses or brackets the stop characters are ordinary text, so a ';' or '{'
      // within :is(...) or [...] does not end the prelude.
      if (parens == 0 && stops.find(c) != std::string_view::npos) break;
      if (c == '}' && parens == 0) break;
      if (css_.substr(pos_, 2) == "/*") {
        const auto close = css_.find("*/", pos_ + 2);
        pos_ = close == std::string_view::npos ? css_.size() : close + 2;
        continue;
      }
      if (c == '"' || c == '\'') {
        const std::size_t start = pos_++;
        while (pos_ < css_.size() && css_[pos_] != c) pos_ += css_[pos_] == '\\' ? 2 : 1;
        pos_ = std::min(pos_ + 1, css_.size());
        text.append(css_.substr(start, pos_ - start));
        continue;
      }
      if (c == '(' || c == '[') ++parens;
      if ((c == ')' || c == ']') && parens > 0) --parens;
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!text.empty() && text.back() != ' ') text.push_back(' ');
      } else {
        text.push_back(c);
      }
      ++pos_;
    }
    return trim(text);
  }

  void skip_block() {
    // Depth starts at 1 because the caller has already consumed the opening '{'; the loop stops
    // just past its matching '}'.
    int depth = 1;
    while (pos_ < css_.size() && depth > 0) {
      const char c = css_[pos_];
      if (css_.substr(pos_, 2) == "/*") {
        const auto close = css_.find("*/", pos_ + 2);
        pos_ = close == std::string_view::npos ? css_.size() : close + 2;
        continue;
      }
      if (c == '"' || c == '\'') {
        ++pos_;
        while (pos_ < css_.size() && css_[pos_] != c) pos_ += css_[pos_] == '\\' ? 2 : 1;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        --depth;
      }
      ++pos_;
    }
  }

  // The declarations of a style rule; answers its app-region value ("" if none).
  std::string declarations() {
    std::string region;
    while (pos_ < css_.size()) {
      skip_space_and_comments();
      if (pos_ >= css_.size()) break;
      if (css_[pos_] == '}') {
        ++pos_;
        break;
      }
      std::string declaration = read_until(";{");
      // read_until stopped at '{', so the text was a nested rule's selector, not a declaration,
      // and that rule's whole block is skipped.
      if (pos_ < css_.size() && css_[pos_] == '{') {
        ++pos_;
        skip_block();  // a nested rule
        continue;
      }
      if (pos_ < css_.size() && css_[pos_] == ';') ++pos_;
      const auto colon = declaration.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = ascii_lower(trim(declaration.substr(0, colon)));
      if (name != "-webkit-app-region" && name != "app-region") continue;
      std::string value = ascii_lower(trim(declaration.substr(colon + 1)));
      const auto bang = value.find('!');
      // Drops a trailing !important, so "DRAG !important" becomes "drag". Each matching
      // declaration overwrites region, so the last one in the rule wins.
      if (bang != std::string::npos) value = trim(value.substr(0, bang));
      region = value;
    }
    return region;
  }

  std::string_view css_;
  std::size_t pos_ = 0;
};

}  // namespace

void collect_drag_selectors(std::string_view css, DragSelectors& out) {
  CssScanner scanner(css);
  // A stray '}' at the top level ends rules(); carry on after it.
  while (!scanner.done()) scanner.rules(out);
}

}  // namespace vandel::webview
