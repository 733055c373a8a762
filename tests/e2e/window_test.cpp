// The real window under a private Xvfb: its settings, every kind of bridge call from
// a test page, an event burst in order, and how the process ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "run_process.hpp"
#include "temp_dir.hpp"
#include "x_session.hpp"

namespace vandel::test {
namespace {

using namespace std::chrono_literals;

// The id of the window with this exact title, waiting for it to be mapped.
std::string find_window(const std::string& display, const std::string& title) {
  for (int i = 0; i < 300; ++i) {
    const auto ids = lines_of(run_on_display(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, display));
    if (!ids.empty()) return ids.front();
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// Outer size and title as the X server and window manager hints see them.
void expect_main_window_settings(const std::string& display, const std::string& id) {
  const std::string info = run_on_display({"xwininfo", "-id", id}, display);
  EXPECT_THAT(info, ::testing::HasSubstr("Width: 760"));
  EXPECT_THAT(info, ::testing::HasSubstr("Height: 360"));
  EXPECT_EQ(run_on_display({"xdotool", "getwindowname", id}, display), "Vandel Patcher\n");
  // Motif hints with decorations 0: no frame, no title bar.
  const std::string hints = run_on_display({"xprop", "-id", id, "_MOTIF_WM_HINTS"}, display);
  EXPECT_THAT(hints, ::testing::HasSubstr("= 0x2, 0x0, 0x0"));
  // Fixed size: minimum and maximum the same.
  const std::string normal = run_on_display({"xprop", "-id", id, "WM_NORMAL_HINTS"}, display);
  EXPECT_THAT(normal, ::testing::HasSubstr("program specified minimum size: 760 by 360"));
  EXPECT_THAT(normal, ::testing::HasSubstr("program specified maximum size: 760 by 360"));
  // In the taskbar: not asked to be skipped.
  const std::string state = run_on_display({"xprop", "-id", id, "_NET_WM_STATE"}, display);
  EXPECT_THAT(state, ::testing::Not(::testing::HasSubstr("SKIP_TASKBAR")));
}

// "Position: X,Y" of the window as the X server places it.
std::string window_position(const std::string& display, const std::string& id) {
  for (const auto& line : lines_of(run_on_display({"xdotool", "getwindowgeometry", id}, display))) {
    const auto at = line.find("Position: ");
    if (at != std::string::npos) return line.substr(at, line.find(' ', at + 10) - at);
  }
  return {};
}

TEST(WindowTest, BridgeRoundTripsEventsAndCloseEndingWithZero) {
  XvfbDisplay x;
  TempDir dir;
  const auto release = dir / "release";
  Child app({VANDEL_WINDOW_TEST_APP_PATH, (dir / "client").string(), release.string()},
            {.output_dir = dir.path(), .display = x.name()});

  const std::string id = find_window(x.name(), "Vandel Patcher");
  ASSERT_FALSE(id.empty()) << app.err();
  expect_main_window_settings(x.name(), id);

  // The page reports, then waits for the release before closing its window.
  ASSERT_TRUE(wait_until([&] {
    const std::string out = app.out();
    return !out.empty() && out.back() == '\n';
  })) << app.err();
  const std::string report = app.out();

  // A link dropped onto the window loads nothing: the page stays, and closes its window
  // once released. The link is pressed on the source, moved onto the window in small
  // steps so both sides see the drag, and released there.
  std::filesystem::create_directories(dir / "source");
  Child source({VANDEL_DRAG_SOURCE_PATH, "https://drop.invalid/"},
               {.output_dir = dir / "source", .display = x.name()});
  ASSERT_FALSE(find_window(x.name(), "drag source").empty()) << source.err();
  std::vector<std::string> drag{"xdotool", "mousemove", "--sync", "50", "550", "mousedown", "1"};
  for (int step = 1; step <= 10; ++step) {
    for (const auto& word :
         {std::string("mousemove"), std::to_string(50 + step * 25), std::to_string(550 - step * 35),
          std::string("sleep"), std::string("0.1")}) {
      drag.push_back(word);
    }
  }
  for (const char* word : {"sleep", "0.5", "mouseup", "1"}) drag.push_back(word);
  run_on_display(drag, x.name());
  ASSERT_TRUE(wait_until([&] { return source.out().find("drag-end") != std::string::npos; }))
      << source.err();

  // The stylesheet's drag region moves the window: the page learnt the regions whichever
  // of the bridge's two scripts started first.
  const std::string before = window_position(x.name(), id);
  ASSERT_FALSE(before.empty());
  run_on_display({"xdotool", "mousemove", "--window", id,      "--sync", "300",
                  "20",      "mousedown", "1",        "sleep", "0.3",    "mousemove_relative",
                  "--sync",  "30",        "20",       "sleep", "0.3",    "mousemove_relative",
                  "--sync",  "30",        "20",       "sleep", "0.3",    "mouseup",
                  "1"},
                 x.name());
  EXPECT_TRUE(wait_until([&] { return window_position(x.name(), id) != before; }))
      << "the window stayed at " << before;

  write_file(release, "");
  const auto code = app.wait(10s);
  ASSERT_TRUE(code.has_value()) << "the window did not close";
  EXPECT_EQ(*code, 0) << app.err();

  const auto r = nlohmann::json::parse(report);
  // A task command answers its JSON value; arguments named app are the bridge's.
  EXPECT_EQ(r["check"]["ok"],
            nlohmann::json::parse(R"({"latest":0,"local":0,"needs_install":true,"pending":0})"));
  // Errors arrive as bare strings.
  EXPECT_EQ(r["unknown"], nlohmann::json::parse(
                              R"({"error":"Command Check_updates not found","type":"string"})"));
  EXPECT_EQ(r["open_url_bad"]["type"], "string");
  EXPECT_THAT(r["open_url_bad"]["error"].get<std::string>(),
              ::testing::StartsWith("invalid args `url` for command `open_url`: "));
  EXPECT_THAT(r["open_url_missing"]["error"].get<std::string>(),
              ::testing::StartsWith("invalid args `url` for command `open_url`: "));
  EXPECT_EQ(r["open_link"]["type"], "string") << r["open_link"];
  EXPECT_EQ(r["minimize"]["ok"], "undefined");
  EXPECT_EQ(r["burst"]["ok"], nullptr);
  // A burst reaches the page paced: fewer events than emitted, in emission order, the
  // last one included, all before the command's answer.
  const auto& events = r["events"];
  ASSERT_FALSE(events.empty());
  EXPECT_LT(events.size(), 300u);
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1], events[i]);
  EXPECT_EQ(events.back(), 299);
  EXPECT_EQ(r["events_at_answer"], events.size());
  EXPECT_EQ(r["events_after_unlisten"], 0);
  EXPECT_EQ(r["location"], "vandel://localhost/index.html");
  // The page gets exactly 760 x 360 whatever the decorations.
  EXPECT_EQ(r["inner"], nlohmann::json::parse("[760,360]"));
  // The Content-Security-Policy is served: no eval, and no frame loads (so none reaches
  // the bridge).
  EXPECT_EQ(r["eval"], "refused");
  EXPECT_EQ(r["frame_url"], "about:blank");
  EXPECT_EQ(r["frame_bridge"], false);
  EXPECT_EQ(r["page_sees_handler"], false);
  // Foreign navigations were refused and the page carried on to its report.
  EXPECT_EQ(r["after_navigation"], "vandel://localhost/index.html");
}

TEST(WindowTest, PatcherOpensItsFixedUndecoratedWindow) {
  XvfbDisplay x;
  TempDir dir;
  Child patcher({VANDEL_PATCHER_PATH}, {.output_dir = dir.path(), .display = x.name()});
  const std::string id = find_window(x.name(), "Vandel Patcher");
  ASSERT_FALSE(id.empty()) << patcher.err();
  expect_main_window_settings(x.name(), id);
  EXPECT_FALSE(patcher.wait(0ms).has_value());
}

TEST(WindowTest, PatcherWithoutDisplayEndsWith101AndOneLine) {
  TempDir dir;
  Child patcher({VANDEL_PATCHER_PATH}, {.output_dir = dir.path(), .display = ""});
  const auto code = patcher.wait(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 101);
  const auto lines = lines_of(patcher.err());
  ASSERT_EQ(lines.size(), 1u) << patcher.err();
  EXPECT_THAT(lines[0], ::testing::HasSubstr("error while running the application"));
}

}  // namespace
}  // namespace vandel::test
