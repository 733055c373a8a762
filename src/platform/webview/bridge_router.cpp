#include "platform/webview/bridge_router.hpp"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/json_text.hpp"
#include "shell/command_handler.hpp"

namespace vandel::webview {
namespace {

constexpr std::array<std::string_view, 7> kMainWindowGrants{
    "event:listen", "event:unlisten",  "window:minimize",   "window:close",
    "window:drag",  "opener:open-url", "opener:link-click",
};

std::string scheme_of(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':') + 1);
  for (auto& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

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

std::string url_argument(const nlohmann::json& args) {
  if (!args.is_object()) return {};
  auto it = args.find("url");
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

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
  const std::string scheme = scheme_of(url);
  return scheme == "http:" || scheme == "https:" || scheme == "mailto:" || scheme == "tel:";
}

void BridgeRouter::dispatch(const std::string& window_label, const std::string& envelope_json,
                            WindowControls& window, ReplyFn reply) const {
  const auto envelope = nlohmann::json::parse(envelope_json, nullptr, false);
  long long id = 0;
  if (envelope.is_object()) {
    auto it = envelope.find("id");
    if (it != envelope.end() && it->is_number_integer()) id = it->get<long long>();
  }
  auto field = [&](const char* key) {
    if (!envelope.is_object()) return std::string();
    auto it = envelope.find(key);
    return it != envelope.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string kind = field("kind");
  const std::string name = field("name");
  if (kind.empty()) {
    reply(error_reply(id, "invalid bridge message"));
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (envelope.contains("args") && !envelope["args"].is_null()) args = envelope["args"];

  if (kind == "invoke") {
    // The responder may travel to a worker thread; it answers through the reply.
    Responder responder([reply, id](Reply answer) {
      reply(answer.ok ? ok_reply(id, answer.value) : error_reply(id, answer.value));
    });
    bool known = false;
    try {
      known = commands_(name, args, responder);
    } catch (const std::exception& e) {
      responder.reject(e.what());
      return;
    } catch (...) {
      responder.reject("the command failed unexpectedly");
      return;
    }
    if (!known) responder.reject(command_not_found(name));
    return;
  }

  const std::string operation = operation_of(kind, name);
  const bool known_operation =
      operation == "event:listen" || operation == "event:unlisten" ||
      operation == "window:minimize" || operation == "window:close" || operation == "window:drag" ||
      ((operation == "opener:open-url" || operation == "opener:link-click") && link_opener_);
  if (!known_operation || !is_granted(window_label, operation)) {
    reply(error_reply(id, operation + " not allowed"));
    return;
  }

  if (kind == "listen" || kind == "unlisten") {
    if (name.empty()) {
      reply(error_reply(id, "an event name is required"));
      return;
    }
    reply(ok_reply(id, "null"));
  } else if (kind == "window" && name == "minimize") {
    window.minimize();
    reply(ok_reply(id, "null"));
  } else if (kind == "window" && name == "close") {
    // Answer first: the page's call settles before the window goes.
    reply(ok_reply(id, "null"));
    window.close();
  } else if (kind == "drag") {
    window.begin_move_drag();
    reply(ok_reply(id, "null"));
  } else if (kind == "dragRegions") {
    const nlohmann::json regions{{"drag", drag_regions_.drag}, {"noDrag", drag_regions_.no_drag}};
    reply(ok_reply(id, regions.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  } else if (kind == "openLink") {
    // The grant carries no URL patterns, so no URL is ever in scope.
    reply(error_reply(id, "url not allowed by the link-opening scope: " + url_argument(args)));
  } else {
    const std::string url = url_argument(args);
    if (!is_openable_link(url)) {
      reply(error_reply(id, "links of this scheme are not opened: " + url));
      return;
    }
    auto opened = window.open_with_default_handler(url);
    reply(opened ? ok_reply(id, "null") : error_reply(id, opened.error()));
  }
}

}  // namespace vandel::webview
