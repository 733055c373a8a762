// The shell's association for the URL's scheme starts the handler; no command line is
// built here from the URL.
#include <windows.h>
// These need windows.h before them.
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/os/os_error.hpp"
#include "platform/os/url_handler.hpp"
#include "platform/os/wide_text_win.hpp"

namespace vandel::os {
namespace {

// The shell runs anything that is not a URL as a file: "C:\x.exe" or "calc" would start a
// program. Only a text that begins with a scheme of two characters or more (one letter
// is a drive) reaches it.
bool has_url_scheme(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

// Shell extensions may need COM on this thread; undo only what this call did.
class ComForThisCall {
 public:
  ComForThisCall()
      : initialised_(SUCCEEDED(
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComForThisCall() {
    if (initialised_) ::CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

 private:
  bool initialised_;
};

}  // namespace

Status open_with_default_handler(const std::string& url) {
  if (url.find('\0') != std::string::npos)
    return make_error(os_error_text(ERROR_INVALID_PARAMETER));
  if (!has_url_scheme(url)) return make_error(os_error_text(ERROR_NO_ASSOCIATION));
  const std::wstring wide = to_utf16(url);
  ComForThisCall com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No dialog (the page reports the error); finish handing over before returning, since
  // the headless driver exits right after.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return make_error(last_os_error_text());
  return {};
}

}  // namespace vandel::os
