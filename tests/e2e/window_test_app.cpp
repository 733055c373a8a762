// The window shell with a test page and a few test commands beside the real ones:
//   vandel-window-test-app CLIENT_DIR RELEASE_FILE
// "report" prints its arguments as one line; "burst" emits progress events from a
// worker; "hold" answers once RELEASE_FILE exists, so the test can look at the window
// before the page closes it; "stall" keeps a worker busy for a minute.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/webview/application.hpp"
#include "settings/build_config.hpp"
#include "shell/command_handler.hpp"
#include "state/progress.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path release_file = argv[2];
  vandel::webview::Application app;
  app.enable_link_opener();
  auto* pool = new vandel::WorkerPool();
  vandel::Config config = vandel::build_config();
  config.client_dir = argv[1];
  auto* core = new vandel::CommandHandler(config, app.handle(), *pool);
  vandel::AppHandle& handle = app.handle();
  app.set_command_handler([core, pool, &handle, release_file](const std::string& name,
                                                              const nlohmann::json& args,
                                                              vandel::Responder responder) {
    static bool first = true;  // for the start-up benchmark: when the page first calls
    if (first) {
      first = false;
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::cerr << "first_command_ns="
                << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << std::endl;
    }
    if (name == "report") {
      std::cout << args.dump() << std::endl;
      responder.resolve("null");
      return;
    }
    if (name == "burst") {
      const int count = args.value("count", 0);
      auto shared = std::make_shared<vandel::Responder>(std::move(responder));
      pool->spawn([count, shared, &handle] {
        for (int i = 0; i < count; ++i) {
          vandel::emit_progress(handle, {1, "evento", static_cast<std::uint32_t>(i)});
        }
        shared->resolve("null");
      });
      return;
    }
    if (name == "stall") {
      auto shared = std::make_shared<vandel::Responder>(std::move(responder));
      pool->spawn([shared] { std::this_thread::sleep_for(std::chrono::seconds(60)); });
      return;
    }
    if (name == "hold") {
      auto shared = std::make_shared<vandel::Responder>(std::move(responder));
      pool->spawn([shared, release_file] {
        for (int i = 0; i < 1000 && !std::filesystem::exists(release_file); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        shared->resolve("null");
      });
      return;
    }
    core->handle(name, args, std::move(responder));
  });

  const auto identity = vandel::product_identity();
  auto context = vandel::webview::make_app_context(
      vandel::webview::embedded_page(), {identity.name, identity.version, identity.identifier}, "");
  if (!context) {
    std::cerr << context.error() << "\n";
    return 101;
  }
  auto code = app.run(*context);
  std::fflush(stdout);
  _exit(code ? *code : 101);
}
