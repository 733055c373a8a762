/*
 * Routes one JSON message from a page either to the application's command core or to a small set
 * of window and link operations, and answers with a reply envelope. dispatch parses the text into
 * an Envelope and sends kind "invoke" straight to the command function, which answers through a
 * Responder. Any other kind is mapped to an operation string. That operation must be offered by
 * this router and granted to the sending window's label before shell_operation runs it against the
 * caller's WindowControls. Link clicks also pass a scheme check before the OpenLinkFn is called.
 */
#include "platform/webview/bridge_router.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "common/ascii.hpp"
#include "common/json_text.hpp"

namespace vandel::webview {
namespace {

// The whole grant list for the window labelled "main"; is_granted compares an operation against it
// by exact string match.
constexpr std::array<std::string_view, 7> kMainWindowGrants{
    "event:listen", "event:unlisten",  "window:minimize",   "window:close",
    "window:drag",  "opener:open-url", "opener:link-click",
};

// Names the grant a message needs. Kinds without their own entry fall back to "kind:name": kind
// "window" with name "maximize" gives "window:maximize", which dispatch then refuses as not
// offered.
std::string operation_of(const std::string& kind, const std::string& name) {
  if (kind == "listen") return "event:listen";
  if (kind == "unlisten") return "event:unlisten";
  if (kind == "window") return "window:" + name;
  if (kind == "drag") return "window:drag";
  if (kind == "openLink") return "opener:open-url";
  if (kind == "linkClick") return "opener:link-click";
  if (kind == "dragRegions") return "window:drag";
  return kind + ":" + name;
}

// The string "url" member of an object args, or "" when args is not an object or the member is
// missing or not a string.
std::string url_argument(const nlohmann::json& args) {
  if (!args.is_object()) return {};
  auto it = args.find("url");
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

struct BridgeRouter::Envelope {
  long long id = 0;
  std::string kind;
  std::string name;
  nlohmann::json args = nlohmann::json::object();

  // Missing or mistyped fields stay empty; an empty kind makes the message invalid.
  static Envelope parse(const std::string& text) {
    Envelope envelope;
    // Parsing without exceptions: malformed text gives a discarded value, which is not an object,
    // so the envelope keeps id 0 and an empty kind.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return envelope;
    auto it = json.find("id");
    if (it != json.end() && it->is_number_integer()) envelope.id = it->get<long long>();
    auto field = [&](const char* key) {
      auto found = json.find(key);
      return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    envelope.kind = field("kind");
    envelope.name = field("name");
    it = json.find("args");
    // Any non-null args is kept as given, even a non-object; the url lookup then yields an empty
    // string.
    if (it != json.end() && !it->is_null()) envelope.args = *it;
    return envelope;
  }
};

std::string ok_reply(long long id, const std::string& value_json) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"value\":" + value_json + "}";
}

std::string error_reply(long long id, const std::string& error) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":" + json_quote(error) + "}";
}

bool is_granted(const std::string& window_label, const std::string& operation) {
  if (window_label != "main") return false;
  for (auto grant : kMainWindowGrants) {
    if (grant == operation) return true;
  }
  return false;
}

bool is_openable_link(const std::string& url) {
  const std::string scheme = ascii_lower(url.substr(0, url.find(':') + 1));
  return scheme == "http:" || scheme == "https:" || scheme == "mailto:" || scheme == "tel:";
}

void BridgeRouter::dispatch(const std::string& window_label, const std::string& envelope_json,
                            WindowControls& window, ReplyFn reply) const {
  const Envelope envelope = Envelope::parse(envelope_json);
  if (envelope.kind.empty()) {
    reply(error_reply(envelope.id, "invalid bridge message"));
    return;
  }
  if (envelope.kind == "invoke") {
    invoke(envelope, std::move(reply));
    return;
  }
  const std::string operation = operation_of(envelope.kind, envelope.name);
  // An empty open_link_ converts to false, so both link operations count as not offered and are
  // refused before the grant check.
  const bool offered =
      operation == "event:listen" || operation == "event:unlisten" ||
      operation == "window:minimize" || operation == "window:close" || operation == "window:drag" ||
      ((operation == "opener:open-url" || operation == "opener:link-click") && open_link_);
  if (!offered || !is_granted(window_label, operation)) {
    reply(error_reply(envelope.id, operation + " not allowed"));
    return;
  }
  shell_operation(envelope, window, reply);
}

void BridgeRouter::invoke(const Envelope& envelope, ReplyFn reply) const {
  // The responder may travel to a worker thread; it answers through the reply.
  Responder responder([reply, id = envelope.id](Reply answer) {
    // A successful answer's value is spliced in unquoted, so it must already be JSON text; a
    // failure's value is quoted as the error message.
    reply(answer.ok ? ok_reply(id, answer.value) : error_reply(id, answer.value));
  });
  try {
    commands_(envelope.name, envelope.args, std::move(responder));
  } catch (...) {
    // The responder, wherever it went, answers the page if the command could not.
  }
}

void BridgeRouter::shell_operation(const Envelope& envelope, WindowControls& window,
                                   const ReplyFn& reply) const {
  const auto id = envelope.id;
  const auto& kind = envelope.kind;
  if (kind == "listen" || kind == "unlisten") {
    reply(envelope.name.empty() ? error_reply(id, "an event name is required")
                                : ok_reply(id, "null"));
  } else if (kind == "window" && envelope.name == "minimize") {
    window.minimize();
    reply(ok_reply(id, "null"));
  } else if (kind == "window" && envelope.name == "close") {
    // Answer first: the page's call settles before the window goes.
    reply(ok_reply(id, "null"));
    window.close();
  } else if (kind == "drag") {
    window.begin_move_drag();
    reply(ok_reply(id, "null"));
  } else if (kind == "dragRegions") {
    const nlohmann::json regions{{"drag", drag_regions_.drag}, {"noDrag", drag_regions_.no_drag}};
    // The replace error handler makes dump substitute U+FFFD for invalid UTF-8 in a selector
    // instead of throwing.
    reply(ok_reply(id, regions.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  } else if (kind == "openLink") {
    // The grant carries no URL patterns, so no URL is ever in scope.
    reply(error_reply(id,
                      "url not allowed by the link-opening scope: " + url_argument(envelope.args)));
  } else {
    open_clicked_link(envelope, reply);
  }
}

void BridgeRouter::open_clicked_link(const Envelope& envelope, const ReplyFn& reply) const {
  const std::string url = url_argument(envelope.args);
  if (!is_openable_link(url)) {
    reply(error_reply(envelope.id, "links of this scheme are not opened: " + url));
    return;
  }
  auto opened = open_link_(url);
  reply(opened ? ok_reply(envelope.id, "null") : error_reply(envelope.id, opened.error()));
}

}  // namespace vandel::webview
