#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "common/result.hpp"

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace vandel::webview {

// Where an installed WebView2 runtime registers itself: a key holding the values
// "location" (its install folder) and "pv" (the version folder inside it).
struct RuntimeRegistration {
  HKEY root;
  const wchar_t* key;
};

// The Evergreen runtime's client registrations, per machine (64- and 32-bit views) and
// per user, in the order they are tried.
std::span<const RuntimeRegistration> evergreen_registrations();

// The runtime's EmbeddedBrowserWebView.dll from the first registration that names an
// existing one. Fails with one line when none does.
Result<std::wstring> find_runtime_client(std::span<const RuntimeRegistration> registrations);

// Loads that DLL (for the life of the process) and starts creating an environment whose
// profile lives in user_data_folder. The handler is called later on this thread, which
// must be a single-threaded COM apartment with a message loop.
Status start_environment(const std::wstring& client_dll, const std::wstring& user_data_folder,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace vandel::webview
