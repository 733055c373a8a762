#pragma once

#include <memory>

#include "common/result.hpp"
#include "platform/webview/app_context.hpp"
#include "platform/webview/bridge_router.hpp"
#include "state/app_handle.hpp"

namespace vandel::webview {

// The window shell: collects what start-up registers, then opens the main window
// and runs the event loop on the calling (main) thread. GTK stays behind `Native`.
class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Link interception in the page and the page's open-link operation.
  void enable_link_opener();
  // Called on the main thread for every "invoke" from the page.
  void set_command_handler(CommandFn handler);
  // For commands: events to the page and exit requests, from any thread. Lives as
  // long as the process.
  AppHandle& handle();

  // Runs until the last window closes or an exit is requested; answers the exit code.
  // Fails when there is no display or the window cannot be made.
  Result<int> run(const AppContext& context);

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace vandel::webview
