#include "platform/webview/bridge_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/webview/win_bridge_transport.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel::webview {
namespace {

// The one protocol over the WebView2 transport, run by node against a stand-in for
// chrome.webview: replies find their calls by id, errors stay bare strings, and events
// reach the page's listeners.
TEST(BridgeScript, ProtocolOverTheWebView2Transport) {
  test::TempDir dir;
  const auto script = dir / "bridge.js";
  test::write_file(script, bridge_script(kWebView2Transport));

  auto result = test::run_process({VANDEL_NODE_PATH, VANDEL_WEBVIEW2_HARNESS, script.string()});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto seen = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << result.out;
  EXPECT_EQ(seen["echo"], nlohmann::json::parse(R"([{"n":1},{"n":2}])"));
  EXPECT_EQ(seen["error"], "Command nope not found");
  EXPECT_EQ(seen["events"], nlohmann::json::parse("[7]"));
  EXPECT_EQ(seen["posted"][0], "dragRegions");
}

// The link and drag rules, run by node on stand-in elements: which clicks the bridge
// takes over (and the URL it sends), which presses start a window drag.
TEST(BridgeScript, LinkInterceptionAndDragRules) {
  test::TempDir dir;
  const auto script = dir / "bridge.js";
  test::write_file(script, bridge_script("globalThis.harnessTransport"));

  auto result = test::run_process({VANDEL_NODE_PATH, VANDEL_PAGE_INPUT_HARNESS, script.string()});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto seen = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << result.out;
  // "" : left to the page (not prevented, nothing sent).
  const std::vector<std::pair<std::string, std::string>> clicks = {
      {"plain link", ""},
      {"target _blank", "https://vandel.site/"},
      {"ctrl", "https://vandel.site/"},
      {"shift", "https://vandel.site/"},
      {"meta", ""},
      {"alt", ""},
      {"middle button", ""},
      {"already cancelled", ""},
      {"relative href", "https://vandel.site/vote?x=1"},
      {"text inside the link", "https://vandel.site/in"},
      {"mailto", "mailto:a@vandel.site"},
      {"tel", "tel:+5511999"},
      {"javascript", ""},
      {"file", ""},
      {"page scheme", ""},
      {"no href", ""},
      {"not a link", ""},
  };
  ASSERT_EQ(seen["clicks"].size(), clicks.size());
  for (const auto& [label, url] : clicks) {
    const auto& outcome = seen["clicks"][label];
    EXPECT_EQ(outcome["prevented"], !url.empty()) << label;
    EXPECT_EQ(outcome["sent"],
              url.empty() ? nlohmann::json::array() : nlohmann::json::array({"linkClick " + url}))
        << label;
  }
  const std::vector<std::pair<std::string, bool>> presses = {
      {"drag region", true},
      {"plain child of a drag region", true},
      {"no-drag child", false},
      {"inside a no-drag child", false},
      {"link in a drag region", false},
      {"right button", false},
      {"outside any region", false},
  };
  ASSERT_EQ(seen["presses"].size(), presses.size());
  for (const auto& [label, drags] : presses) {
    EXPECT_EQ(seen["presses"][label]["sent"],
              drags ? nlohmann::json::array({"drag"}) : nlohmann::json::array())
        << label;
  }
}

// The same in Chromium, with real mouse presses on marked drag regions: round trips,
// bare errors, events before their command's reply, unlisten, minimise and close.
TEST(BridgeScript, WebView2TransportInChromium) {
  test::TempDir dir;
  const auto script = dir / "bridge.js";
  test::write_file(script, bridge_script(kWebView2Transport));
  const auto profile = dir / "profile";
  std::filesystem::create_directory(profile);

  auto result =
      test::run_process({"/usr/bin/env", "NODE_PATH=" VANDEL_UI_NODE_MODULES, VANDEL_NODE_PATH,
                         VANDEL_WEBVIEW2_CHROMIUM_CHECKS, script.string(), profile.string()});

  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

}  // namespace
}  // namespace vandel::webview
