// vandel-patcher: the window the players run. Builds the application on the window
// shell, registers the link opener and the command handler, makes the application
// context on a thread with an 8 MiB stack, and runs the event loop here.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "platform/webview/app_context.hpp"
#include "platform/webview/application.hpp"
#include "settings/build_config.hpp"
#include "shell/big_stack_thread.hpp"
#include "shell/command_handler.hpp"
#include "shell/worker_pool.hpp"

#ifndef VANDEL_UI_DEV_URL
#define VANDEL_UI_DEV_URL ""
#endif

namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Task commands may still be running on the pool: they end with the process, as
  // nothing of theirs needs rolling back. Joining a busy pool would keep a closed
  // window's process alive until its download finished.
  _exit(code);
}

[[noreturn]] void fatal(const std::string& message) {
  std::cerr << "vandel-patcher: " << message << std::endl;
  end_process(101);
}

}  // namespace

int main() {
  // 1. The application builder, with its default settings.
  vandel::webview::Application app;
  // 2. The link opener, with link interception in the page.
  app.enable_link_opener();
  // 3. The command handler; the pool is made here and never torn down (see end_process).
  auto* pool = new vandel::WorkerPool();
  auto* handler = new vandel::CommandHandler(vandel::build_config(), app.handle(), *pool);
  app.set_command_handler(
      [handler](const std::string& name, const nlohmann::json& args, vandel::Responder responder) {
        handler->handle(name, args, std::move(responder));
      });

  // 4. The application context, on its own thread with an 8 MiB stack.
  const auto identity = vandel::product_identity();
  std::optional<vandel::Result<vandel::webview::AppContext>> context;
  auto started = vandel::run_on_thread_with_stack(vandel::kContextStackSize, [&] {
    context.emplace(vandel::webview::make_app_context(
        vandel::webview::embedded_page(), {identity.name, identity.version, identity.identifier},
        VANDEL_UI_DEV_URL));
  });
  if (!started) fatal(started.error());
  if (!context || !*context) {
    fatal("the generated application context failed during its creation: " +
          (context ? context->error() : std::string("no context was made")));
  }

  // 5. The event loop, until the window closes or a command asks to exit.
  auto code = app.run(context->value());
  if (!code) fatal("error while running the application: " + code.error());
  end_process(*code);
}
