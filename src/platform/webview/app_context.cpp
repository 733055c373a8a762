/*
 * Builds the AppContext for the embedded page. It reads every text/css file to collect drag-region
 * selectors and rejects an icon that has pixels but no size. A non-empty development server URL
 * becomes the start URL; otherwise the page must contain /index.html, which is loaded from
 * kPageOrigin.
 */
#include "platform/webview/app_context.hpp"

#include "platform/webview/asset_lookup.hpp"

namespace vandel::webview {

Result<AppContext> make_app_context(const EmbeddedPage& page, AppIdentity identity,
                                    const std::string& dev_server_url) {
  AppContext context;
  context.identity = std::move(identity);
  // Only a pointer is kept, so the page must outlive the context.
  context.page = &page;

  bool has_entry = false;
  for (const auto& file : page.files) {
    if (file.path == "/index.html") has_entry = true;
    if (file.content_type != "text/css") continue;
    auto css = file_contents(file);
    // One unreadable stylesheet fails the whole context, with the file's path before the reason.
    if (!css) return make_error(std::string(file.path) + ": " + css.error());
    collect_drag_selectors(*css, context.drag_regions);
  }
  if (page.icon.rgba != nullptr && (page.icon.width <= 0 || page.icon.height <= 0)) {
    return make_error("the window icon has no size");
  }

  if (!dev_server_url.empty()) {
    context.start_url = dev_server_url;
  } else {
    if (!has_entry) return make_error("the embedded page has no /index.html");
    context.start_url = std::string(kPageOrigin) + "/index.html";
  }
  return context;
}

}  // namespace vandel::webview
