// A stand-in game for the Windows process tests: records how it was started into the
// file named by VANDEL_TEST_RECORD (written whole, then moved into place), one
// "key=value" line each, UTF-8.
#include <windows.h>
// These need windows.h before them.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

int wmain() {
  const std::wstring record = env(L"VANDEL_TEST_RECORD");
  if (record.empty()) return 3;

  std::string text = "command_line=" + utf8(::GetCommandLineW()) + "\n";
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  text += "argc=" + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) text += "arg=" + utf8(argv[i]) + "\n";
  ::LocalFree(argv);
  wchar_t cwd[32768];
  const DWORD cwd_length = ::GetCurrentDirectoryW(32768, cwd);
  text += "cwd=" + utf8(std::wstring(cwd, cwd_length)) + "\n";
  text += "marker=" + utf8(env(L"VANDEL_TEST_MARKER")) + "\n";
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  text += "stdout_type=" +
          std::to_string(out == nullptr || out == INVALID_HANDLE_VALUE ? 0 : ::GetFileType(out)) +
          "\n";
  // A handle of the parent's that it did not mean to pass: signalling it works only if
  // it was inherited.
  const std::wstring event = env(L"VANDEL_TEST_EVENT");
  if (!event.empty()) {
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(event.c_str(), nullptr, 10));
    text +=
        "event_signalled=" + std::to_string(::SetEvent(reinterpret_cast<HANDLE>(value)) ? 1 : 0) +
        "\n";
  }

  const std::wstring partial = record + L".part";
  FILE* file = ::_wfopen(partial.c_str(), L"wb");
  if (file == nullptr) return 4;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
