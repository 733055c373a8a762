#pragma once

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/responder.hpp"
#include "common/result.hpp"
#include "platform/webview/drag_regions.hpp"

namespace vandel::webview {

// What the bridge may do to the window that sent a message. UI thread only.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void minimize() = 0;
  virtual void close() = 0;
  virtual void begin_move_drag() = 0;
};

// The command core: answers every name, known or not, through the responder.
using CommandFn =
    std::function<void(const std::string& name, const nlohmann::json& args, Responder responder)>;
// Hands a URL to the system's default handler for its scheme.
using OpenLinkFn = std::function<Status(const std::string& url)>;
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
  // An empty open_link means no link opener: link operations are refused.
  BridgeRouter(CommandFn commands, DragSelectors drag_regions, OpenLinkFn open_link)
      : commands_(std::move(commands)),
        drag_regions_(std::move(drag_regions)),
        open_link_(std::move(open_link)) {}

  void dispatch(const std::string& window_label, const std::string& envelope_json,
                WindowControls& window, ReplyFn reply) const;

 private:
  struct Envelope;
  void invoke(const Envelope& envelope, ReplyFn reply) const;
  void shell_operation(const Envelope& envelope, WindowControls& window,
                       const ReplyFn& reply) const;
  void open_clicked_link(const Envelope& envelope, const ReplyFn& reply) const;

  CommandFn commands_;
  DragSelectors drag_regions_;
  OpenLinkFn open_link_;
};

// Schemes that a taken-over link click may hand to the system.
bool is_openable_link(const std::string& url);

}  // namespace vandel::webview
