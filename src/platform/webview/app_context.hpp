#pragma once

#include <string>

#include "common/result.hpp"
#include "platform/webview/drag_regions.hpp"
#include "platform/webview/embedded_page.hpp"

namespace vandel::webview {

// Who the application says it is (task switcher, desktop integration).
struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// The main window as the application declares it; a backend makes it frameless, fixed in
// size, visible, focused and shown in the taskbar, with keyboard zoom off.
struct WindowSettings {
  std::string label = "main";
  std::string title = "Vandel Patcher";
  int width = 760;  // logical pixels
  int height = 360;
};

// What the window shell runs: identity, the main window, the page and what was
// read from it ahead of time.
struct AppContext {
  AppIdentity identity;
  WindowSettings main_window;
  const EmbeddedPage* page = nullptr;
  DragSelectors drag_regions;
  // Where the window starts: the embedded entry document, or a development server.
  std::string start_url;
};

inline constexpr const char* kPageScheme = "vandel";
inline constexpr const char* kPageOrigin = "vandel://localhost";

// Sent with every embedded file. The page loads its one script, stylesheet and pictures
// from its own origin and sets styles only through the object model.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; object-src 'none'; frame-src 'none'; base-uri 'none'; "
    "form-action 'none'";

// Builds the context over the embedded page; dev_server_url, when not empty, makes
// the window load the page from there instead.
Result<AppContext> make_app_context(const EmbeddedPage& page, AppIdentity identity,
                                    const std::string& dev_server_url);

}  // namespace vandel::webview
