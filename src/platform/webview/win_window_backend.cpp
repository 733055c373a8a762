// The window backend on Win32 + WebView2: only what needs Win32 or WebView2 lives here.
#include <windows.h>
// After windows.h:
#include <dwmapi.h>
#include <wrl/client.h>

#include <cassert>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "WebView2.h"
#include "platform/os/executable_path.hpp"
#include "platform/os/wide_text_win.hpp"
#include "platform/webview/bridge_script.hpp"
#include "platform/webview/page_origin.hpp"
#include "platform/webview/win_bridge_transport.hpp"
#include "platform/webview/win_com.hpp"
#include "platform/webview/win_page_address.hpp"
#include "platform/webview/win_page_response.hpp"
#include "platform/webview/win_runtime_loader.hpp"
#include "platform/webview/win_ui_queue.hpp"
#include "platform/webview/window_backend.hpp"

namespace vandel::webview {
namespace {

using Microsoft::WRL::ComPtr;
using os::to_utf16;
using os::to_utf8;

constexpr wchar_t kWindowClass[] = L"VandelPatcherWindow";
// The icon group in the executable's resources.
constexpr WORD kIconResource = 32512;

// Everything the window procedure and the WebView2 callbacks reach; UI thread only,
// except through the queue.
struct ShellState {
  UiQueue queue;
  const AppContext* context = nullptr;
  const BridgeRouter* router = nullptr;
  std::string page_url;  // the start address as this backend serves it
  bool embedded = false;
  HWND window = nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  bool native_drag_regions = false;
  int exit_code = 0;
  std::optional<std::string> failure;
  DWORD ui_thread = 0;

  void assert_ui_thread() const { assert(GetCurrentThreadId() == ui_thread); }
};

// Text to the page: reply envelopes and events, as JSON text the page parses.
void post_to_page(ShellState& state, const std::string& text) {
  if (state.view) state.view->PostWebMessageAsString(to_utf16(text).c_str());
}

// Ends the loop (WM_CLOSE -> WM_DESTROY -> WM_QUIT), posted so that the view is not torn
// down inside the runtime's own callback.
void fail(ShellState& state, std::string message) {
  if (!state.failure) state.failure = std::move(message);
  if (state.window) PostMessageW(state.window, WM_CLOSE, 0, 0);
}

class WinWindowControls final : public WindowControls {
 public:
  explicit WinWindowControls(ShellState& state) : state_(state) {}

  void minimize() override {
    state_.assert_ui_thread();
    if (state_.window) ShowWindow(state_.window, SW_MINIMIZE);
  }
  void close() override {
    // Through the queue, so the page's answer goes out first.
    state_.queue.post([&state = state_] {
      if (state.window) PostMessageW(state.window, WM_CLOSE, 0, 0);
    });
  }
  void begin_move_drag() override {
    state_.assert_ui_thread();
    // Where the runtime honours the page's drag marking itself, it already moves the window.
    if (!state_.window || state_.native_drag_regions) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The press went to the webview's own window; the move loop runs on ours, posted so
    // that it does not start inside the runtime's callback.
    ReleaseCapture();
    PostMessageW(state_.window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
  }

 private:
  ShellState& state_;
};

class WinAppHandle final : public AppHandle {
 public:
  explicit WinAppHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void emit(const std::string& event, const std::string& payload_json) override {
    // Written here, so a payload that cannot be sent fails in the caller.
    std::string text = nlohmann::json{{"event", event}, {"payload", payload_json}}.dump();
    state_->queue.post_event(
        event, [state = state_, text = std::move(text)] { post_to_page(*state, text); });
  }

  void request_exit(int code) override {
    state_->queue.post([state = state_, code] {
      state->exit_code = code;
      if (state->window) DestroyWindow(state->window);
    });
  }

 private:
  std::shared_ptr<ShellState> state_;
};

HRESULT on_web_message(ShellState& state, const std::shared_ptr<ShellState>& shared,
                       ICoreWebView2WebMessageReceivedEventArgs* args) {
  state.assert_ui_thread();
  CoText source;
  CoText envelope;
  if (FAILED(args->get_Source(source.put())) || FAILED(args->get_WebMessageAsJson(envelope.put())))
    return S_OK;
  // Only the page's own documents reach the bridge.
  if (!is_page_url(state.page_url, to_utf8(source.get()))) return S_OK;

  // The answer may come from a worker thread; it always goes back on the UI thread.
  ReplyFn answer = [shared](std::string reply_json) {
    shared->queue.post(
        [shared, reply_json = std::move(reply_json)] { post_to_page(*shared, reply_json); });
  };
  WinWindowControls controls(state);
  state.router->dispatch(state.context->main_window.label, to_utf8(envelope.get()), controls,
                         std::move(answer));
  return S_OK;
}

// Every navigation, of the top document or a frame, stays in the page's origin.
HRESULT on_navigation_starting(const ShellState& state,
                               ICoreWebView2NavigationStartingEventArgs* args) {
  CoText uri;
  if (FAILED(args->get_Uri(uri.put())) || !is_page_url(state.page_url, to_utf8(uri.get())))
    args->put_Cancel(TRUE);
  return S_OK;
}

// The embedded page, served from memory.
HRESULT on_resource_request(const ShellState& state,
                            ICoreWebView2WebResourceRequestedEventArgs* args) {
  state.assert_ui_thread();
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoText uri;
  if (FAILED(args->get_Request(request.GetAddressOf())) || FAILED(request->get_Uri(uri.put())))
    return S_OK;
  const std::string url = to_utf8(uri.get());
  if (!is_page_url(state.page_url, url)) return S_OK;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(page_response(state.environment.Get(), *state.context->page, request_path(url),
                              response.GetAddressOf()))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

void configure_settings(ShellState& state) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(state.view->get_Settings(settings.GetAddressOf()))) return;
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  // The page's -webkit-app-region marking, where the runtime supports it; otherwise the
  // page-side script asks for a drag (begin_move_drag).
  ComPtr<ICoreWebView2Settings9> regions;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings9,
                                         reinterpret_cast<void**>(regions.GetAddressOf())))) {
    state.native_drag_regions = SUCCEEDED(regions->put_IsNonClientRegionSupportEnabled(TRUE));
  }
  // Nothing dropped onto the window is loaded.
  ComPtr<ICoreWebView2Controller4> drops;
  if (SUCCEEDED(state.controller->QueryInterface(IID_ICoreWebView2Controller4,
                                                 reinterpret_cast<void**>(drops.GetAddressOf())))) {
    drops->put_AllowExternalDrop(FALSE);
  }
}

void fit_view(ShellState& state) {
  if (!state.controller) return;
  RECT bounds{};
  GetClientRect(state.window, &bounds);
  state.controller->put_Bounds(bounds);
}

HRESULT add_handlers(ShellState& state, const std::shared_ptr<ShellState>& shared) {
  EventRegistrationToken token{};
  auto& view = *state.view.Get();
  HRESULT result = with_callback<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [&state, shared](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return on_web_message(state, shared, args);
      },
      [&](auto* handler) { return view.add_WebMessageReceived(handler, &token); });
  const auto navigation = [&state](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    return on_navigation_starting(state, args);
  };
  if (SUCCEEDED(result)) {
    result = with_callback<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler, navigation,
        [&](auto* handler) { return view.add_NavigationStarting(handler, &token); });
  }
  if (SUCCEEDED(result)) {
    result = with_callback<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler, navigation,
        [&](auto* handler) { return view.add_FrameNavigationStarting(handler, &token); });
  }
  if (SUCCEEDED(result)) {
    // New windows are never opened.
    result = with_callback<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          return args->put_Handled(TRUE);
        },
        [&](auto* handler) { return view.add_NewWindowRequested(handler, &token); });
  }
  if (SUCCEEDED(result) && state.embedded) {
    const std::wstring filter = to_utf16(std::string(kWebView2PageOrigin) + "/*");
    result =
        view.AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (SUCCEEDED(result)) {
      result = with_callback<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [&state](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_resource_request(state, args);
          },
          [&](auto* handler) { return view.add_WebResourceRequested(handler, &token); });
    }
  }
  return result;
}

// The page loads once the bridge script is in place; the window shows with it.
void load_page(ShellState& state) {
  ShowWindow(state.window, SW_SHOW);
  SetForegroundWindow(state.window);
  state.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  state.view->Navigate(to_utf16(state.page_url).c_str());
}

HRESULT on_controller(ShellState& state, const std::shared_ptr<ShellState>& shared, HRESULT created,
                      ICoreWebView2Controller* controller) {
  if (FAILED(created) || !controller) {
    fail(state, "the WebView2 runtime cannot make the view: " + hresult_text(created));
    return S_OK;
  }
  state.controller = controller;
  HRESULT result = controller->get_CoreWebView2(state.view.GetAddressOf());
  if (SUCCEEDED(result)) {
    configure_settings(state);
    fit_view(state);
    result = add_handlers(state, shared);
  }
  if (SUCCEEDED(result)) {
    const std::wstring script = to_utf16(bridge_script(kWebView2Transport));
    result = with_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [&state](HRESULT added, LPCWSTR) {
          if (FAILED(added)) {
            fail(state, "the page's bridge cannot be installed: " + hresult_text(added));
          } else {
            load_page(state);
          }
          return S_OK;
        },
        [&](auto* handler) {
          return state.view->AddScriptToExecuteOnDocumentCreated(script.c_str(), handler);
        });
  }
  if (FAILED(result)) fail(state, "the WebView2 view cannot be set up: " + hresult_text(result));
  return S_OK;
}

HRESULT on_environment(ShellState& state, const std::shared_ptr<ShellState>& shared,
                       HRESULT created, ICoreWebView2Environment* environment) {
  if (FAILED(created) || !environment) {
    fail(state, "the WebView2 runtime did not start: " + hresult_text(created));
    return S_OK;
  }
  state.environment = environment;
  const HRESULT result = with_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [&state, shared](HRESULT made, ICoreWebView2Controller* controller) {
        return on_controller(state, shared, made, controller);
      },
      [&](auto* handler) {
        return environment->CreateCoreWebView2Controller(state.window, handler);
      });
  if (FAILED(result))
    fail(state, "the WebView2 runtime cannot make the view: " + hresult_text(result));
  return S_OK;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<ShellState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_NCCALCSIZE:
      // No frame: the client area is the whole window. The caption style stays, so the
      // system still draws its drop shadow around it.
      if (wparam) return 0;
      break;
    case WM_CREATE: {
      // A frame of one pixel reaching into the client area keeps the shadow on.
      const MARGINS shadow{1, 1, 1, 1};
      DwmExtendFrameIntoClientArea(window, &shadow);
      break;
    }
    case WM_SIZE:
      fit_view(*state);
      break;
    case WM_MOVE:
      if (state->controller) state->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      if (state->controller)
        state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case UiQueue::kWakeMessage:
      state->queue.drain();
      return 0;
    case WM_TIMER:
      if (wparam != UiQueue::kWakeTimer) break;
      state->queue.drain();
      return 0;
    case WM_DESTROY:
      state->queue.detach();
      if (state->controller) state->controller->Close();
      state->controller.Reset();
      state->view.Reset();
      state->window = nullptr;
      // The last (only) window is gone: the application ends.
      PostQuitMessage(state->exit_code);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HICON load_icon(HINSTANCE instance, int size_metric) {
  const int size = GetSystemMetrics(size_metric);
  return static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, 0));
}

// A popup without a frame, placed by the system, fixed in size, with a taskbar entry.
Result<HWND> make_main_window(const WindowSettings& settings, ShellState& state) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = load_icon(instance, SM_CXICON);
  window_class.hIconSm = load_icon(instance, SM_CXSMICON);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return make_error("cannot register the window class");
  // Not DPI aware: the system scales the window, so these are logical pixels.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND window = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, to_utf16(settings.title).c_str(),
                                style, CW_USEDEFAULT, CW_USEDEFAULT, settings.width,
                                settings.height, nullptr, nullptr, instance, &state);
  if (!window) return make_error("cannot create the window");
  return window;
}

std::wstring user_data_folder() {
  // Beside the executable, in the client folder, like everything else the program writes.
  const auto executable = os::executable_path();
  return (executable ? executable->wstring() : std::wstring(L"vandel-patcher")) + L".WebView2";
}

int run_message_loop() {
  MSG message{};
  BOOL got = 0;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return got == 0 ? static_cast<int>(message.wParam) : 0;
}

class WinWindowBackend final : public WindowBackend {
 public:
  AppHandle& handle() override { return handle_; }

  Result<int> run(const AppContext& context, const BridgeRouter& router) override {
    auto client = find_runtime_client(evergreen_registrations());
    if (!client) return std::move(client).take_error();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return make_error("cannot start COM: " + hresult_text(com));

    auto& state = *state_;
    state.ui_thread = GetCurrentThreadId();
    state.context = &context;
    state.router = &router;
    state.page_url = webview2_start_url(context.start_url);
    state.embedded = state.page_url != context.start_url;

    auto window = make_main_window(context.main_window, state);
    if (!window) return std::move(window).take_error();
    state.window = *window;
    state.queue.attach(state.window);

    auto* on_created =
        ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::make(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [&state, shared = state_](HRESULT created, ICoreWebView2Environment* environment) {
              return on_environment(state, shared, created, environment);
            });
    auto started = start_environment(*client, user_data_folder(), on_created);
    on_created->Release();
    if (!started) {
      DestroyWindow(state.window);
      return std::move(started).take_error();
    }
    const int code = run_message_loop();
    state.environment.Reset();
    if (state.failure) return make_error(*state.failure);
    return code;
  }

 private:
  std::shared_ptr<ShellState> state_ = std::make_shared<ShellState>();
  WinAppHandle handle_{state_};
};

}  // namespace

std::unique_ptr<WindowBackend> make_window_backend() {
  return std::make_unique<WinWindowBackend>();
}

}  // namespace vandel::webview
