/*
 * Passes start-up's registrations to the build's window backend. run builds a BridgeRouter from
 * three things: the command handler (or one that rejects every command), the drag selectors read
 * from the page's CSS, and the OS link opener when it was enabled. It then runs the backend's
 * event loop with that router.
 */
#include "platform/webview/application.hpp"

#include "platform/os/url_handler.hpp"
#include "platform/webview/window_backend.hpp"

namespace vandel::webview {

Application::Application() : backend_(make_window_backend()) {}
Application::~Application() = default;

void Application::enable_link_opener() {
  link_opener_ = true;
}

void Application::set_command_handler(CommandFn handler) {
  commands_ = std::move(handler);
}

AppHandle& Application::handle() {
  return backend_->handle();
}

Result<int> Application::run(const AppContext& context) {
  // Works on a copy, so the fallback below never replaces the registered handler.
  CommandFn commands = commands_;
  if (!commands) {
    commands = [](const std::string&, const nlohmann::json&, Responder responder) {
      responder.reject("no command handler is registered");
    };
  }
  // Clicked links and open_url reach the system the same way.
  OpenLinkFn open_link;
  // Stays empty unless enable_link_opener was called before run.
  if (link_opener_) open_link = os::open_with_default_handler;
  const BridgeRouter router(std::move(commands), context.drag_regions, std::move(open_link));
  return backend_->run(context, router);
}

}  // namespace vandel::webview
