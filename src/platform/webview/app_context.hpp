#pragma once

#include <string>

#include "common/result.hpp"
#include "platform/webview/drag_regions.hpp"
#include "platform/webview/embedded_page.hpp"

namespace vandel::webview {

// The main window as the application declares it.
struct WindowSettings {
  std::string label = "main";
  std::string title = "Vandel Patcher";
  int width = 760;  // logical pixels
  int height = 360;
  bool resizable = false;
  bool decorated = false;
  bool visible = true;
  bool focused = true;
  bool skip_taskbar = false;
  bool keyboard_zoom = false;
};

// What the window shell runs: identity, the main window, the page and what was
// read from it ahead of time.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowSettings main_window;
  const EmbeddedPage* page = nullptr;
  DragSelectors drag_regions;
  // Where the window starts: the embedded entry document, or a development server.
  std::string start_url;
};

inline constexpr const char* kPageScheme = "vandel";
inline constexpr const char* kPageOrigin = "vandel://localhost";

// Builds the context over the embedded page; dev_server_url, when not empty, makes
// the window load the page from there instead.
Result<AppContext> make_app_context(const EmbeddedPage& page, const std::string& dev_server_url);

}  // namespace vandel::webview
