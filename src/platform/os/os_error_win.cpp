// Error numbers here are Windows' own (GetLastError), and so is the text: the message
// in the system's language, as the player's other programs show it.
#include <windows.h>

#include <string>

#include "platform/os/os_error.hpp"
#include "platform/os/wide_text_win.hpp"

namespace vandel::os {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  // Language 0: neutral, then the thread's, the user's and the system's language.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length != 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages end with a line break (and some with a space before it).
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  std::string text = message.empty() ? std::string("Unknown error") : to_utf8(message);
  text += " (os error ";
  text += std::to_string(static_cast<unsigned long>(static_cast<DWORD>(code)));
  text += ")";
  return text;
}

int last_os_error() {
  return static_cast<int>(::GetLastError());
}

std::string last_os_error_text() {
  return os_error_text(last_os_error());
}

}  // namespace vandel::os
