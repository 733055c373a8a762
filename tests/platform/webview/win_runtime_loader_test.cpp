/*
 * Checks how find_runtime_client picks a WebView2 client DLL from a list of registrations, and how
 * start_environment fails on a file that is not a DLL. The fixture writes each registration as a
 * key under the current user's hive, with optional location and pv values. It lays out fake
 * installs as location/version/EBWebView/x64/EmbeddedBrowserWebView.dll in a temporary folder.
 * Both are removed after each test.
 */
#include "platform/webview/win_runtime_loader.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace vandel::webview {
namespace {

namespace fs = std::filesystem;

// Registrations under a key of this test's own in the current user's hive, and runtime
// folders in a temporary folder; both removed afterwards.
class RuntimeRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the key and the folder apart from other processes running these tests.
    const auto unique = std::to_wstring(GetCurrentProcessId());
    root_key_ = L"Software\\VandelWebView2Test\\" + unique;
    folder_ = fs::temp_directory_path() / (L"vandel-webview2-" + unique);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Removes the shared parent key, so the test keys of every process under it go too.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VandelWebView2Test");
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(folder_, ignored);
  }

  // A registration named `name`; values are left out when empty.
  RuntimeRegistration registration(const std::wstring& name, const std::wstring& location,
                                   const std::wstring& version) {
    keys_.push_back(root_key_ + L"\\" + name);
    const auto& key = keys_.back();
    HKEY handle = nullptr;
    // The key is opened for writing only; its values are set and it is closed before the
    // registration is returned.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    const auto set = [&](const wchar_t* value, const std::wstring& text) {
      if (text.empty()) return;
      // The size is in bytes and counts the terminating null wide character.
      RegSetValueExW(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    set(L"location", location);
    set(L"pv", version);
    RegCloseKey(handle);
    // The registration is given key.c_str(), a pointer into the string kept in keys_.
    return {HKEY_CURRENT_USER, key.c_str()};
  }

  // An installed runtime's client DLL (its content does not matter to the search).
  fs::path install(const std::wstring& location, const std::wstring& version) {
    const auto dll =
        folder_ / location / version / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    fs::create_directories(dll.parent_path());
    std::ofstream(dll) << "not a real DLL";
    return dll;
  }

  std::wstring location(const std::wstring& name) { return (folder_ / name).wstring(); }

  std::wstring root_key_;
  fs::path folder_;
  std::deque<std::wstring> keys_;  // stable addresses: registrations point into it
};

TEST_F(RuntimeRegistry, TakesTheFirstRegistrationThatNamesAnInstalledClient) {
  const auto wanted = install(L"user", L"131.0.2903.40");
  install(L"later", L"132.0.1.1");
  // Even with files left behind, a registration at version 0.0.0.0 is an uninstalled one.
  install(L"user", L"0.0.0.0");
  const RuntimeRegistration registrations[] = {
      {HKEY_CURRENT_USER, L"Software\\VandelWebView2Test\\absent"},
      registration(L"uninstalled", location(L"user"), L"0.0.0.0"),
      registration(L"no-version", location(L"user"), L""),
      registration(L"no-location", L"", L"131.0.2903.40"),
      registration(L"missing-folder", location(L"gone"), L"131.0.2903.40"),
      registration(L"user", location(L"user"), L"131.0.2903.40"),
      registration(L"later", location(L"later"), L"132.0.1.1"),
  };

  auto found = find_runtime_client(registrations);

  ASSERT_TRUE(found) << found.error();
  // equivalent compares the files themselves, so differences in path spelling do not matter.
  EXPECT_TRUE(fs::equivalent(*found, wanted));
}

TEST_F(RuntimeRegistry, NoRuntimeIsOneLine) {
  const RuntimeRegistration registrations[] = {
      registration(L"uninstalled", location(L"x"), L"0.0.0.0"),
      {HKEY_CURRENT_USER, L"Software\\VandelWebView2Test\\absent"},
  };

  auto found = find_runtime_client(registrations);

  ASSERT_FALSE(found);
  // Every failing registration in the list leads to this one message.
  EXPECT_EQ(found.error(), "the WebView2 runtime is not installed");
}

TEST_F(RuntimeRegistry, AClientThatIsNoDllFailsToStart) {
  const auto dll = install(L"broken", L"1.0.0.0");

  // The fake client is plain text, so loading it fails.
  auto started = start_environment(dll.wstring(), location(L"profile"), nullptr);

  ASSERT_FALSE(started);
  // rfind from position 0 returning 0 means the error begins with this text.
  EXPECT_EQ(started.error().rfind("cannot load the WebView2 runtime: ", 0), 0u) << started.error();
}

}  // namespace
}  // namespace vandel::webview
