// The window backend on GTK 3 + WebKitGTK 4.1: only what needs GTK or WebKit lives here.
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/os/glib_ptr.hpp"
#include "platform/webview/asset_lookup.hpp"
#include "platform/webview/bridge_script.hpp"
#include "platform/webview/gtk_bridge_transport.hpp"
#include "platform/webview/gtk_main_thread_queue.hpp"
#include "platform/webview/page_origin.hpp"
#include "platform/webview/window_backend.hpp"

namespace vandel::webview {
namespace {

// The primary-button press that a drag request refers to.
struct PressedButton {
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
};

// Everything the GTK callbacks reach; UI thread only, except through the queue.
struct ShellState {
  std::shared_ptr<MainThreadQueue> queue = std::make_shared<MainThreadQueue>();
  const AppContext* context = nullptr;
  const BridgeRouter* router = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<PressedButton> pressed;
  int exit_code = 0;
  bool running = false;
  std::thread::id ui_thread;

  // GTK entry points run on the UI thread only (window_backend.hpp).
  void assert_ui_thread() const { assert(std::this_thread::get_id() == ui_thread); }
};

class GtkWindowControls final : public WindowControls {
 public:
  explicit GtkWindowControls(ShellState& state) : state_(state) {}

  void minimize() override {
    state_.assert_ui_thread();
    if (state_.window) gtk_window_iconify(GTK_WINDOW(state_.window));
  }
  void close() override {
    // Through the loop, so the page's answer goes out first.
    state_.queue->post([&state = state_] {
      if (state.window) gtk_window_close(GTK_WINDOW(state.window));
    });
  }
  void begin_move_drag() override {
    state_.assert_ui_thread();
    if (!state_.window || !state_.pressed) return;
    const auto press = *state_.pressed;
    gtk_window_begin_move_drag(GTK_WINDOW(state_.window), static_cast<gint>(press.button),
                               press.root_x, press.root_y, press.time);
  }

 private:
  ShellState& state_;
};

class GtkAppHandle final : public AppHandle {
 public:
  explicit GtkAppHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void emit(const std::string& event, const std::string& payload_json) override {
    state_->queue->post_event(event, [state = state_, event, payload_json] {
      if (!state->view) return;
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "event", "s", event.c_str());
      g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
      // A fixed function body; the event travels only as argument values.
      webkit_web_view_call_async_javascript_function(state->view, kEventDispatchBody, -1,
                                                     g_variant_dict_end(&arguments), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    });
  }

  void request_exit(int code) override {
    state_->queue->post([state = state_, code] {
      state->exit_code = code;
      if (state->running) {
        state->running = false;
        gtk_main_quit();
      }
    });
  }

 private:
  std::shared_ptr<ShellState> state_;
};

using ScriptPtr = glib::BoxedPtr<WebKitUserScript, webkit_user_script_get_type>;
using ReplyPtr = glib::BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_get_type>;

// A page reply kept until its answer is ready.
struct PendingReply {
  glib::ObjectPtr<JSCContext> context;
  ReplyPtr reply;
};

// The relay's {href, envelope}, or nothing when the message has another shape.
std::optional<std::pair<std::string, std::string>> relay_message(JSCValue* value) {
  if (!jsc_value_is_object(value)) return std::nullopt;
  auto href = glib::adopt(jsc_value_object_get_property(value, "href"));
  auto envelope = glib::adopt(jsc_value_object_get_property(value, "envelope"));
  if (!jsc_value_is_string(href.get()) || !jsc_value_is_string(envelope.get())) return std::nullopt;
  glib::CharPtr href_text(jsc_value_to_string(href.get()));
  glib::CharPtr envelope_text(jsc_value_to_string(envelope.get()));
  return std::pair{std::string(href_text.get()), std::string(envelope_text.get())};
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  state.assert_ui_thread();

  // The answer may come from a worker thread; it always goes back on the UI thread.
  auto pending = std::make_shared<PendingReply>(
      PendingReply{glib::adopt(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))),
                   ReplyPtr(webkit_script_message_reply_ref(reply))});
  ReplyFn answer = [queue = state.queue, pending](std::string reply_json) {
    queue->post([pending, reply_json = std::move(reply_json)] {
      auto text = glib::adopt(jsc_value_new_string(pending->context.get(), reply_json.c_str()));
      webkit_script_message_reply_return_value(pending->reply.get(), text.get());
      // Released here, on the UI thread, whichever thread drops the last copy of `pending`.
      pending->reply.reset();
      pending->context.reset();
    });
  };

  // Only the relay posts here, from the frame it runs in; that frame must be the page's.
  const auto message = relay_message(value);
  if (!message || !is_page_url(state.context->start_url, message->first)) {
    answer(error_reply(0, "the bridge only serves the application's own page"));
    return TRUE;
  }
  GtkWindowControls controls(state);
  state.router->dispatch(state.context->main_window.label, message->second, controls,
                         std::move(answer));
  return TRUE;
}

void finish_with_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
  glib::ErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  state.assert_ui_thread();
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto* file = find_page_file(state.context->page->files, path ? path : "/");
  if (!file) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no page document");
  auto contents = file_contents(*file);
  if (!contents) return finish_with_error(request, G_IO_ERROR_FAILED, contents.error());

  const gsize size = contents->size();
  glib::BytesPtr bytes(g_bytes_new(contents->data(), size));
  auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response =
      glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  const std::string content_type(file->content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every navigation, of the main frame or a sub-frame, stays in the page's origin; new
// windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  state.assert_ui_thread();
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_page_url(state.context->start_url, uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return TRUE;  // keyboard zoom is off
    default:
      return FALSE;
  }
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    state.pressed = PressedButton{event->button, static_cast<gint>(event->x_root),
                                  static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button == GDK_BUTTON_PRIMARY) static_cast<ShellState*>(data)->pressed.reset();
  return FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  state.assert_ui_thread();
  state.window = nullptr;
  state.view = nullptr;
  // The last (only) window is gone: the application ends.
  if (state.running) {
    state.running = false;
    gtk_main_quit();
  }
}

// The page's scheme, served from memory.
void register_page_scheme(WebKitWebContext* web_context, ShellState& state) {
  webkit_web_context_register_uri_scheme(web_context, kPageScheme, on_page_request, &state,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

// WebKit's user-script patterns name a host without its port; the port is checked with
// every message (is_page_url) and every navigation.
std::string user_script_pattern(const std::string& start_url) {
  std::string origin = origin_of(start_url);
  const auto host_start = origin.find("://") + 3;
  const auto port = origin.find(':', host_start);
  if (port != std::string::npos && origin.find(']', host_start) == std::string::npos)
    origin.erase(port);
  return origin + "/*";
}

ScriptPtr page_script(const std::string& text, const char* world, const std::string& page_pattern) {
  const gchar* allowed[] = {page_pattern.c_str(), nullptr};
  if (!world) {
    return ScriptPtr(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed,
                                            nullptr));
  }
  return ScriptPtr(webkit_user_script_new_for_world(
      text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allowed, nullptr));
}

// The bridge: its script for the page and the relay in the bridge's own world, both in
// the page's own top frame only, and the message handler that only the relay can reach.
Result<glib::ObjectPtr<WebKitUserContentManager>> make_bridge(ShellState& state) {
  auto content = glib::adopt(webkit_user_content_manager_new());
  const std::string page_pattern = user_script_pattern(state.context->start_url);
  webkit_user_content_manager_add_script(
      content.get(), page_script(bridge_script(kWebKitTransport), nullptr, page_pattern).get());
  webkit_user_content_manager_add_script(
      content.get(), page_script(kWebKitRelay, kWebKitBridgeWorld, page_pattern).get());
  g_signal_connect(content.get(), "script-message-with-reply-received::vandel",
                   G_CALLBACK(on_script_message), &state);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content.get(), "vandel", kWebKitBridgeWorld)) {
    return make_error("cannot register the page's message handler");
  }
  return content;
}

// Frameless with a drop shadow where the desktop can draw one: client-side decorations
// around an empty title bar give the shadow under a compositor. Without one they would
// only add a solid border, so the window is plainly undecorated there.
GtkWidget* make_main_window(const AppContext& context, ShellState& state) {
  const auto& settings = context.main_window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  if (gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    GtkWidget* no_title_bar = gtk_event_box_new();
    gtk_widget_set_size_request(no_title_bar, -1, 0);
    gtk_window_set_titlebar(GTK_WINDOW(window), no_title_bar);
  } else {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  }
  // Fixed: the page is laid out for exactly this size.
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  const auto& icon = context.page->icon;
  if (icon.rgba) {
    auto pixbuf =
        glib::adopt(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                             icon.height, icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
  }
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &state);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  return window;
}

WebKitWebView* make_view(WebKitWebContext* web_context, WebKitUserContentManager* content,
                         const WindowSettings& settings, ShellState& state) {
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content, nullptr));
  // A fixed window: its size comes from the content's request.
  gtk_widget_set_size_request(view, settings.width, settings.height);
  WebKitSettings* web_settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  // A small static page: software drawing starts far sooner than a GL context.
  webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  // Nothing dropped onto the window is loaded.
  gtk_drag_dest_unset(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &state);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &state);
  return WEBKIT_WEB_VIEW(view);
}

class GtkWindowBackend final : public WindowBackend {
 public:
  AppHandle& handle() override { return handle_; }

  Result<int> run(const AppContext& context, const BridgeRouter& router) override {
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
    auto& state = *state_;
    state.ui_thread = std::this_thread::get_id();
    state.context = &context;
    state.router = &router;
    g_set_prgname(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());

    // The page is drawn in software (make_view), so WebKit's probe of the GPU for its
    // DMA-BUF renderer only delays the web process; a user's own setting still wins.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    WebKitWebContext* web_context = webkit_web_context_get_default();
    register_page_scheme(web_context, state);
    auto content = make_bridge(state);
    if (!content) return std::move(content).take_error();

    state.window = make_main_window(context, state);
    state.view = make_view(web_context, content->get(), context.main_window, state);
    gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.view));
    webkit_web_view_load_uri(state.view, context.start_url.c_str());
    gtk_widget_show_all(state.window);
    gtk_window_present(GTK_WINDOW(state.window));
    gtk_widget_grab_focus(GTK_WIDGET(state.view));

    state.running = true;
    gtk_main();
    return state.exit_code;
  }

 private:
  std::shared_ptr<ShellState> state_ = std::make_shared<ShellState>();
  GtkAppHandle handle_{state_};
};

}  // namespace

std::unique_ptr<WindowBackend> make_window_backend() {
  return std::make_unique<GtkWindowBackend>();
}

}  // namespace vandel::webview
