#pragma once

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "platform/webview/drag_regions.hpp"
#include "shell/responder.hpp"

namespace vandel::webview {

// What the bridge may do to the window that sent a message. Main thread only.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void minimize() = 0;
  virtual void close() = 0;
  virtual void begin_move_drag() = 0;
  // The system's default handler for the URL's scheme.
  virtual Status open_with_default_handler(const std::string& url) = 0;
};

using CommandFn =
    std::function<bool(const std::string& name, const nlohmann::json& args, Responder& responder)>;
// Takes the reply envelope's JSON text; called exactly once, from any thread.
using ReplyFn = std::function<void(std::string reply_json)>;

// Reply envelopes: {"id":N,"ok":true,"value":V} and {"id":N,"ok":false,"error":"text"}.
std::string ok_reply(long long id, const std::string& value_json);
std::string error_reply(long long id, const std::string& error);

// Whether a window may perform a shell operation ("window:close", "event:listen", ...).
// Everything is granted to the window labelled "main" only; the core's commands are
// the application's own and need no grant.
bool is_granted(const std::string& window_label, const std::string& operation);

// Turns one page envelope {id, kind, name, args} into a command call or a shell
// operation, and answers it exactly once through the reply function.
class BridgeRouter {
 public:
  BridgeRouter(CommandFn commands, DragSelectors drag_regions, bool link_opener)
      : commands_(std::move(commands)),
        drag_regions_(std::move(drag_regions)),
        link_opener_(link_opener) {}

  void dispatch(const std::string& window_label, const std::string& envelope_json,
                WindowControls& window, ReplyFn reply) const;

 private:
  CommandFn commands_;
  DragSelectors drag_regions_;
  bool link_opener_;
};

// Schemes that a taken-over link click may hand to the system.
bool is_openable_link(const std::string& url);

}  // namespace vandel::webview
