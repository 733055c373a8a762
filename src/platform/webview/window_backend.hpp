#pragma once

#include <memory>

#include "common/app_handle.hpp"
#include "common/result.hpp"
#include "platform/webview/app_context.hpp"
#include "platform/webview/bridge_router.hpp"

namespace vandel::webview {

// The seam where a window backend plugs in. Linux: gtk_window_backend.cpp (GTK 3 +
// WebKitGTK) with its gtk_* helpers. A Windows backend adds win_window_backend.cpp
// (WebView2) and its win_* helpers, and one branch in this folder's CMakeLists.txt; the
// shared files stay as they are. Platform headers never appear in a shared header.
//
// Thread rule, for every backend: the UI thread is the one that calls run(). All window
// and webview calls, every WindowControls call and every BridgeRouter::dispatch happen on
// it. Only AppHandle::emit, AppHandle::request_exit and the ReplyFn given to dispatch may
// be called from any thread: they hop onto the UI thread before touching the window, in
// the order they were called.
//
// What a backend does, beyond drawing the window:
// - serves the embedded page under kPageOrigin (asset_lookup.hpp), with the header
//   Content-Security-Policy: kContentSecurityPolicy on every file;
// - injects bridge_script(its transport) into the page's own top frame only, and hands
//   dispatch only the messages of frames whose origin is the page's (is_page_url);
// - refuses every navigation and new window outside the page's origin, and never loads
//   content dropped onto the window;
// - makes the main window per context.main_window: frameless, with a drop shadow where
//   the desktop draws one, fixed in size, without keyboard zoom.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // Events to the page and exit requests. Lives as long as the backend.
  virtual AppHandle& handle() = 0;
  // Opens the main window on the start address and runs the event loop until the window
  // closes or an exit is requested; answers the exit code. Fails when the window cannot
  // be made (no display, no webview runtime).
  virtual Result<int> run(const AppContext& context, const BridgeRouter& router) = 0;
};

// Defined by the backend the build selects.
std::unique_ptr<WindowBackend> make_window_backend();

}  // namespace vandel::webview
