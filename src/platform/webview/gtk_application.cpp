// The window shell on GTK 3 + WebKitGTK 4.1.
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/webview/application.hpp"
#include "platform/webview/asset_lookup.hpp"
#include "platform/webview/bridge_script.hpp"
#include "platform/webview/main_thread_queue.hpp"

namespace vandel::webview {
namespace {

// Deleter for a std::unique_ptr that owns one GObject reference; a null pointer is ignored.
template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
// Owning pointer for one GObject reference, such as the memory stream in on_page_request or the
// content manager in run.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Frees a GError that a GLib call handed back.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The primary-button press that a drag request refers to.
struct PressedButton {
  // Copied from the press event in on_button_press; begin_move_drag passes all four values
  // unchanged, so the drag starts from the real press point and time.
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
};

// Everything the GTK callbacks reach; main thread only, except through the queue.
struct ShellState {
  // Shared so the answer functions and the GLib sources that drain it keep it alive;
  // MainThreadQueue::schedule calls shared_from_this, which needs this shared_ptr.
  std::shared_ptr<MainThreadQueue> queue = std::make_shared<MainThreadQueue>();
  // Set by run before any callback is connected; the callbacks dereference it without a check.
  const AppContext* context = nullptr;
  // Emplaced in run from the command handler, drag regions and link-opener flag; empty before
  // that.
  std::optional<BridgeRouter> router;
  // Nulled by on_window_destroy, so queued close work posted later finds null and does nothing.
  GtkWidget* window = nullptr;
  // Nulled with window; emit work that runs afterwards drops its event.
  WebKitWebView* view = nullptr;
  // Present only between a primary-button press and its release.
  std::optional<PressedButton> pressed;
  // Returned by run after gtk_main returns; only request_exit changes it, so closing the window
  // gives 0.
  int exit_code = 0;
  // True only while gtk_main runs; on_window_destroy and request_exit both clear it before
  // gtk_main_quit, so the loop is quit at most once.
  bool running = false;
};

// Window actions the router may invoke while it dispatches one message; on_script_message builds
// one on its stack per message, so it must not be kept after dispatch returns.
class GtkWindowControls final : public WindowControls {
 public:
  explicit GtkWindowControls(ShellState& state) : state_(state) {}

  void minimize() override {
    if (state_.window) gtk_window_iconify(GTK_WINDOW(state_.window));
  }
  void close() override {
    // Through the loop, so the page's answer goes out first.
    state_.queue->post([&state = state_] {
      if (state.window) gtk_window_close(GTK_WINDOW(state.window));
    });
  }
  void begin_move_drag() override {
    // With no live primary press (already released, or never made) the drag request is ignored.
    if (!state_.window || !state_.pressed) return;
    const auto press = *state_.pressed;
    gtk_window_begin_move_drag(GTK_WINDOW(state_.window), static_cast<gint>(press.button),
                               press.root_x, press.root_y, press.time);
  }
  // Asks GIO for the desktop's default handler for the URL; on failure GIO's own message is
  // returned, or a generic one naming the URL when GIO gave no error.
  Status open_with_default_handler(const std::string& url) override {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
      GErrorPtr error(raw);
      return make_error(error ? error->message : "cannot open " + url);
    }
    return {};
  }

 private:
  ShellState& state_;
};

// Usable from any thread: each call only posts, and each posted lambda holds its own copy of the
// shared_ptr, so the ShellState stays alive until that work has run.
class GtkAppHandle final : public AppHandle {
 public:
  explicit GtkAppHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void emit(const std::string& event, const std::string& payload_json) override {
    // The strings are copied into the lambda because the caller's may be gone when the loop runs
    // it.
    state_->queue->post([state = state_, event, payload_json] {
      if (!state->view) return;
      // The two string entries become the event and payload arguments of the fixed function body.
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
    // Run on the loop so exit_code is written on the thread that reads it after gtk_main returns.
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

bool from_page_origin(const ShellState& state) {
  // A view with nothing loaded has no URI and counts as foreign.
  const char* uri = state.view ? webkit_web_view_get_uri(state.view) : nullptr;
  if (!uri) return false;
  const std::string current = uri;
  const std::string& start = state.context->start_url;
  // rfind at position 0 is a starts-with test.
  if (start.rfind(kPageOrigin, 0) == 0)
    return current.rfind(std::string(kPageOrigin) + "/", 0) == 0;
  // Development server: same scheme, host and port as the start address.
  const auto origin_end = start.find('/', start.find("//") + 2);
  // A start address with no path gives npos above, and substr then keeps the whole string as the
  // origin.
  const std::string origin = start.substr(0, origin_end);
  return current.rfind(origin + "/", 0) == 0 || current == origin;
}

// Handles each message posted to the "vandel" handler: the value is serialized to JSON, the reply
// is held open and the router answers through ReplyFn. Returning TRUE tells WebKit the reply will
// come, possibly later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  // A value that cannot be serialized yields null, and the router then gets an empty envelope.
  char* raw_json = jsc_value_to_json(value, 0);
  const std::string envelope = raw_json ? raw_json : "";
  g_free(raw_json);

  // The answer may come from a worker thread; it always goes back on this one.
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // The context and reply each get a reference of their own, since the answer can arrive after
  // this handler returns.
  webkit_script_message_reply_ref(reply);
  // Owns those two references and drops them in its destructor; copying is deleted so each is
  // released once, and sharing it keeps it alive for every copy of the answer and its posted work.
  struct Pending {
    Pending(JSCContext* c, WebKitScriptMessageReply* r) : context(c), reply(r) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    JSCContext* context;
    WebKitScriptMessageReply* reply;
    ~Pending() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  auto pending = std::make_shared<Pending>(context, reply);
  auto queue = state.queue;
  // Callable from any thread: it only posts, so the JavaScript string is built and the reply
  // returned on the main loop.
  ReplyFn answer = [queue, pending](std::string reply_json) {
    queue->post([pending, reply_json = std::move(reply_json)] {
      JSCValue* text = jsc_value_new_string(pending->context, reply_json.c_str());
      webkit_script_message_reply_return_value(pending->reply, text);
      g_object_unref(text);
    });
  };

  // Checked after the reply is prepared, so a refused message still gets an error answer with id 0
  // and the page's promise settles.
  if (!from_page_origin(state)) {
    // Pages from elsewhere (a link followed inside the window) get nothing.
    answer(error_reply(0, "the bridge only serves the application's own page"));
    return TRUE;
  }
  GtkWindowControls controls(state);
  state.router->dispatch(state.context->main_window.label, envelope, controls, std::move(answer));
  return TRUE;
}

// Serves the page scheme from the files compiled into the executable: the path picks a file,
// file_contents gives its bytes, and they go back as a memory stream with the file's content type.
void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as "/".
  const auto* file = find_page_file(state.context->page->files, path ? path : "/");
  if (!file) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page document"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto contents = file_contents(*file);
  if (!contents) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", contents.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const gsize size = contents->size();
  // g_bytes_new copies the data, so the stream does not depend on contents, which ends when this
  // function returns.
  GBytes* bytes = g_bytes_new(contents->data(), size);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes.
  g_bytes_unref(bytes);
  // Copied because a string_view has no terminating null for c_str.
  const std::string content_type(file->content_type);
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(size),
                                   content_type.c_str());
}

// Consumes Ctrl with plus, equals, minus, underscore or 0, on the main keys or the keypad, before
// WebKit sees them; every other key goes on.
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
    // Keypad 0 with Num Lock off.
    case GDK_KEY_KP_Insert:
      return TRUE;  // keyboard zoom is off
    default:
      return FALSE;
  }
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  // Only a single primary press is stored; double clicks and other buttons leave the stored press
  // unchanged. Returning FALSE lets the page still see the click.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    state.pressed = PressedButton{event->button, static_cast<gint>(event->x_root),
                                  static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Releasing the primary button ends the span in which a drag may begin.
  if (event->button == GDK_BUTTON_PRIMARY) static_cast<ShellState*>(data)->pressed.reset();
  return FALSE;
}

// Runs whether close or the window manager destroyed the window.
void on_window_destroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  state.window = nullptr;
  state.view = nullptr;
  // The last (only) window is gone: the application ends.
  if (state.running) {
    state.running = false;
    gtk_main_quit();
  }
}

// Answer to the view's "create" signal: returning null means no new window is opened.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

// Owns the ShellState through a shared_ptr so queued work keeps it alive; handle shares that same
// pointer.
struct Application::Native {
  std::shared_ptr<ShellState> state = std::make_shared<ShellState>();
  GtkAppHandle handle{state};
  CommandFn commands;
  bool link_opener = false;
};

Application::Application() : native_(std::make_unique<Native>()) {}
Application::~Application() = default;

void Application::enable_link_opener() {
  native_->link_opener = true;
}
void Application::set_command_handler(CommandFn handler) {
  native_->commands = std::move(handler);
}
AppHandle& Application::handle() {
  return native_->handle;
}

// Builds the window and view, then blocks in gtk_main until the window is destroyed or
// request_exit quits the loop. The scheme and the message handler are registered before the view
// exists and loads the start address.
Result<int> Application::run(const AppContext& context) {
  // Without a display nothing is set up and an error is returned.
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
  auto& state = *native_->state;
  state.context = &context;
  CommandFn commands = native_->commands;
  // With no handler set, every command is declined.
  if (!commands)
    commands = [](const std::string&, const nlohmann::json&, Responder&) { return false; };
  state.router.emplace(std::move(commands), context.drag_regions, native_->link_opener);

  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.product_name.c_str());

  WebKitWebContext* web_context = webkit_web_context_get_default();
  // No destroy notify: the state is owned by Native and is not freed here.
  webkit_web_context_register_uri_scheme(web_context, kPageScheme, on_page_request, &state,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Secure and CORS-enabled, so the page on this scheme is a secure origin that may fetch its own
  // files.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Top frame only and at document start, so the bridge exists before any page script runs.
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(script);
  // The signal detail must match the handler name registered next.
  g_signal_connect(content.get(), "script-message-with-reply-received::vandel",
                   G_CALLBACK(on_script_message), &state);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                              "vandel", nullptr)) {
    return make_error("cannot register the page's message handler");
  }

  const auto& settings = context.main_window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  state.window = window;
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), settings.decorated);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), settings.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), settings.focused);
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  const auto& icon = context.page->icon;
  // A build without an icon leaves the default. The pixbuf does not copy the pixels and gets no
  // destroy function, so the icon memory must outlive it; each row is width times 4 bytes, 1024
  // for a 256-pixel icon.
  if (icon.rgba) {
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                          icon.width, icon.height, icon.width * 4,
                                                          nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
  }
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &state);
  // The key handler is attached only when keyboard zoom is disabled.
  if (!settings.keyboard_zoom)
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content.get(), nullptr));
  state.view = WEBKIT_WEB_VIEW(view);
  // A fixed window: its size comes from the content's request.
  gtk_widget_set_size_request(view, settings.width, settings.height);
  WebKitSettings* web_settings = webkit_web_view_get_settings(state.view);
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  // A small static page: software drawing starts far sooner than a GL context.
  webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &state);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &state);
  gtk_container_add(GTK_CONTAINER(window), view);

  // Loading starts whether or not the window is shown.
  webkit_web_view_load_uri(state.view, context.start_url.c_str());
  if (settings.visible) {
    gtk_widget_show_all(window);
    if (settings.focused) gtk_window_present(GTK_WINDOW(window));
  }
  // Focus goes to the view so key presses reach the page.
  gtk_widget_grab_focus(view);

  // Set just before the loop starts, so gtk_main_quit is only called on a running loop.
  state.running = true;
  gtk_main();
  return state.exit_code;
}

}  // namespace vandel::webview
