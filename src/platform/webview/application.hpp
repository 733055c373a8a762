#pragma once

#include <memory>

#include "common/app_handle.hpp"
#include "common/result.hpp"
#include "platform/webview/app_context.hpp"
#include "platform/webview/bridge_router.hpp"

namespace vandel::webview {

class WindowBackend;

// The window shell as start-up sees it: collects what start-up registers, then opens the
// main window and runs the event loop on the calling (UI) thread. The backend behind it
// is the build's (window_backend.hpp, where the thread rule is written).
class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Link interception in the page and the page's open-link operation.
  void enable_link_opener();
  // Called on the UI thread for every "invoke" from the page.
  void set_command_handler(CommandFn handler);
  // For commands: events to the page and exit requests, from any thread. Lives as
  // long as the application.
  AppHandle& handle();

  // Runs until the last window closes or an exit is requested; answers the exit code.
  // Fails when there is no display or the window cannot be made.
  Result<int> run(const AppContext& context);

 private:
  std::unique_ptr<WindowBackend> backend_;
  CommandFn commands_;
  bool link_opener_ = false;
};

}  // namespace vandel::webview
