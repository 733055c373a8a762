// Starting the WebView2 runtime without WebView2Loader.dll, so the product stays one file.
//
// The documented way in is the SDK's loader: a DLL to ship beside the executable, or a
// static library that only MSVC can link. What the loader does is small: it finds the
// installed runtime through the client registration that the runtime's updater keeps in
// the registry (documented, for detecting the runtime), loads the runtime's
// EmbeddedBrowserWebView.dll and calls its export
// CreateWebViewEnvironmentWithOptionsInternal. That export is not documented; its shape
// below is the one that the open reimplementations of the loader agree on. Everything
// past it (the environment, the controller, the view) is the documented COM interface.
#include "platform/webview/win_runtime_loader.hpp"

#include <filesystem>

#include "WebView2.h"
#include "platform/os/os_error.hpp"
#include "platform/webview/win_com.hpp"

namespace vandel::webview {
namespace {

#define VANDEL_EVERGREEN_CLIENT \
  L"\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

const RuntimeRegistration kEvergreen[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node" VANDEL_EVERGREEN_CLIENT},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE" VANDEL_EVERGREEN_CLIENT},
    {HKEY_CURRENT_USER, L"Software" VANDEL_EVERGREEN_CLIENT},
};

// (use a custom loader, runtime type, user data folder, options, completion handler)
using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(
    BOOL, int, PCWSTR, IUnknown*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
constexpr int kInstalledRuntime = 0;

std::wstring registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return {};
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

}  // namespace

std::span<const RuntimeRegistration> evergreen_registrations() {
  return kEvergreen;
}

Result<std::wstring> find_runtime_client(std::span<const RuntimeRegistration> registrations) {
  for (const auto& registration : registrations) {
    const auto location = registry_text(registration.root, registration.key, L"location");
    const auto version = registry_text(registration.root, registration.key, L"pv");
    // An uninstalled runtime leaves its key behind with version 0.0.0.0.
    if (location.empty() || version.empty() || version == L"0.0.0.0") continue;
    const auto dll = std::filesystem::path(location) / version / L"EBWebView" / L"x64" /
                     L"EmbeddedBrowserWebView.dll";
    std::error_code error;
    if (std::filesystem::is_regular_file(dll, error)) return dll.wstring();
  }
  return make_error("the WebView2 runtime is not installed");
}

Status start_environment(const std::wstring& client_dll, const std::wstring& user_data_folder,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Kept loaded: the environment lives as long as the process.
  HMODULE client = LoadLibraryExW(client_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!client) return make_error("cannot load the WebView2 runtime: " + os::last_os_error_text());
  auto create = reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void*>(
      GetProcAddress(client, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return make_error("the WebView2 runtime has no entry point for applications");
  const HRESULT result =
      create(TRUE, kInstalledRuntime, user_data_folder.c_str(), nullptr, handler);
  if (FAILED(result))
    return make_error("the WebView2 runtime did not start: " + hresult_text(result));
  return {};
}

}  // namespace vandel::webview
