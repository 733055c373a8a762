#include "platform/webview/gtk_bridge_transport.hpp"

namespace vandel::webview {

const char* const kWebKitTransport = R"js(() => {
    const channel = window.webkit.messageHandlers.vandel;
    return (envelope) => channel.postMessage(envelope);
  })js";

}  // namespace vandel::webview
