#include "platform/webview/bridge_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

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
