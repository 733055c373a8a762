// The Windows backends of the OS layer, run under Wine by ctest.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/executable_path.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/process.hpp"
#include "platform/os/url_handler.hpp"
#include "platform/os/wide_text_win.hpp"

namespace vandel::os {
namespace {

namespace fs = std::filesystem;

// A fresh folder whose name holds spaces and a non-ASCII letter, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            fs::path(to_utf16("vandel test pasta é " + std::to_string(::GetCurrentProcessId()) +
                              "-" + std::to_string(stamp)));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Recording {
  std::map<std::string, std::string> values;
  std::vector<std::string> args;
};

// Waits (bounded) for the stand-in game's record.
std::optional<Recording> wait_for_recording(const fs::path& record) {
  // The stub moves the whole record into place; right after the move the name can still
  // refuse to open for a moment (seen under Wine on a loaded machine), so opening is
  // retried too.
  std::ifstream in;
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(record)) {
      in.open(record, std::ios::binary);
      if (in) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!in) return std::nullopt;
  Recording recording;
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    const auto key = line.substr(0, equals);
    const auto value = line.substr(equals + 1);
    if (key == "arg")
      recording.args.push_back(value);
    else
      recording.values[key] = value;
  }
  return recording;
}

std::string utf8(const fs::path& path) {
  return to_utf8(path.native());
}

class Environment {
 public:
  Environment(const wchar_t* name, const std::string& value) : name_(name) {
    ::SetEnvironmentVariableW(name, to_utf16(value).c_str());
  }
  ~Environment() { ::SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

TEST(OsErrorText, SystemMessageWithoutLineBreakThenNumber) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NO_ASSOCIATION}) {
    const std::string text = os_error_text(static_cast<int>(code));
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), suffix.size() + 1) << text;
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text[text.size() - suffix.size() - 1], ' ') << text;
  }
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(last_os_error_text(), os_error_text(ERROR_FILE_NOT_FOUND));
}

TEST(ExecutablePath, IsThisTestProgram) {
  const auto path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute()) << utf8(*path);
  EXPECT_EQ(path->filename(), fs::path(L"os_win_test.exe"));
  EXPECT_TRUE(fs::exists(*path));
}

// The game from a folder with spaces: its command line is only its quoted path, it runs
// in our working directory with our environment and our standard output, and a handle we
// did not mean to pass stays ours.
TEST(SpawnDetached, StartsTheGameAsTheLinuxLauncherDoes) {
  TempFolder client;
  TempFolder elsewhere;
  const fs::path game = client.path() / L"Vandel.exe";
  fs::copy_file(VANDEL_RECORDING_STUB, game);
  const fs::path record = client.path() / L"record.txt";
  Environment record_to(L"VANDEL_TEST_RECORD", utf8(record));
  Environment marker(L"VANDEL_TEST_MARKER", "marca ç");

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE stray = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(stray, nullptr);
  Environment event(L"VANDEL_TEST_EVENT", std::to_string(reinterpret_cast<std::uintptr_t>(stray)));

  const fs::path previous = fs::current_path();
  fs::current_path(elsewhere.path());
  const Status started = spawn_detached(game);
  fs::current_path(previous);
  ASSERT_TRUE(started) << started.error();

  const auto recording = wait_for_recording(record);
  ASSERT_TRUE(recording.has_value());
  EXPECT_EQ(recording->values.at("command_line"), "\"" + utf8(game) + "\"");
  ASSERT_EQ(recording->args.size(), 1u);
  EXPECT_EQ(recording->args[0], utf8(game));
  EXPECT_EQ(fs::path(to_utf16(recording->values.at("cwd"))), elsewhere.path());
  EXPECT_EQ(recording->values.at("marker"), "marca ç");
  EXPECT_EQ(recording->values.at("stdout_type"),
            std::to_string(::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE))));
  EXPECT_EQ(recording->values.at("event_signalled"), "0");
  EXPECT_EQ(::WaitForSingleObject(stray, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ::CloseHandle(stray);
}

TEST(SpawnDetached, FailuresAreOsErrorTexts) {
  TempFolder client;
  const auto missing = spawn_detached(client.path() / L"Vandel.exe");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), os_error_text(ERROR_FILE_NOT_FOUND));

  std::ofstream(client.path() / L"garbage.exe", std::ios::binary) << "not a program at all";
  const auto garbage = spawn_detached(client.path() / L"garbage.exe");
  ASSERT_FALSE(garbage);
  EXPECT_NE(garbage.error().find(" (os error "), std::string::npos) << garbage.error();
}

// A scheme registered in the test's Wine prefix whose handler is the stand-in program:
// the URL reaches it untouched, as the last part of its command line. (Wine's shell reads
// schemes from the merged classes root only, not from the user's own classes.)
TEST(OpenWithDefaultHandler, HandsTheUrlUnchangedToTheSchemeHandler) {
  TempFolder folder;
  const fs::path handler = folder.path() / L"handler.exe";
  fs::copy_file(VANDEL_RECORDING_STUB, handler);
  const fs::path record = folder.path() / L"record.txt";
  Environment record_to(L"VANDEL_TEST_RECORD", utf8(record));

  const std::wstring scheme = L"vandeltest" + std::to_wstring(::GetCurrentProcessId());
  const std::wstring& key = scheme;
  const std::wstring command = L"\"" + handler.native() + L"\" --single-argument %1";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"URL Protocol", REG_SZ, L"",
                              sizeof(wchar_t)),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, (key + L"\\shell\\open\\command").c_str(), nullptr,
                              REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);

  const std::string url = to_utf8(scheme) + ":caminho com espaço?a=1&b=^2%20";
  const Status opened = open_with_default_handler(url);
  // The handler may still be looking its command up after we return.
  const auto recording = opened ? wait_for_recording(record) : std::nullopt;
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(recording.has_value());
  const std::string& line = recording->values.at("command_line");
  ASSERT_GE(line.size(), url.size());
  EXPECT_EQ(line.substr(line.size() - url.size()), url) << line;
}

TEST(OpenWithDefaultHandler, RefusesWhatIsNotAUrlWithAHandler) {
  for (const char* text : {"vandel-no-such-scheme:x", "calc", "C:\\Windows\\notepad.exe"}) {
    const Status opened = open_with_default_handler(text);
    ASSERT_FALSE(opened) << text;
    EXPECT_NE(opened.error().find(" (os error "), std::string::npos) << opened.error();
  }
}

}  // namespace
}  // namespace vandel::os
