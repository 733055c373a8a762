// The window shell's start on Windows, as vandel-patcher.exe runs it, with a one-file page
// and no commands: stands in for the patcher in tests until the command core links on
// Windows. Links the patcher's resources, so they are read back from it too.
#include <cstdio>

#include "platform/webview/app_context.hpp"
#include "platform/webview/application.hpp"

namespace vandel::webview {

// Never read: the start fails or the page is served before any file is needed.
const EmbeddedPage& embedded_page() {
  static const EmbeddedFile files[] = {{"/index.html", "text/html", nullptr, 0}};
  static const EmbeddedPage page{files, {}};
  return page;
}

}  // namespace vandel::webview

int main() {
  vandel::webview::Application app;
  app.enable_link_opener();
  auto context = vandel::webview::make_app_context(vandel::webview::embedded_page(),
                                                   {"Vandel", "0.1.3", "site.vandel.patcher"}, "");
  if (!context) {
    std::fprintf(stderr, "window-start: %s\n", context.error().c_str());
    return 101;
  }
  auto code = app.run(context.value());
  if (!code) {
    std::fprintf(stderr, "window-start: error while running the application: %s\n",
                 code.error().c_str());
    return 101;
  }
  return *code;
}
