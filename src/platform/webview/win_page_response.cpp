/*
 * Builds the WebView2 response for one path of the embedded page. It looks up the file,
 * decompresses its contents, wraps them in a memory stream and attaches the content type and CSP
 * headers.
 */
#include "platform/webview/win_page_response.hpp"

#include <windows.h>
// After windows.h:
#include <shlwapi.h>
#include <wrl/client.h>

#include "platform/os/wide_text_win.hpp"
#include "platform/webview/app_context.hpp"
#include "platform/webview/asset_lookup.hpp"

namespace vandel::webview {

HRESULT page_response(ICoreWebView2Environment* environment, const EmbeddedPage& page,
                      const std::string& path, ICoreWebView2WebResourceResponse** response) {
  const auto* file = find_page_file(page.files, path);
  if (!file)
    return environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response);
  auto contents = file_contents(*file);
  // A file that cannot be decompressed gets a 500 instead.
  if (!contents) {
    return environment->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"",
                                                  response);
  }
  // The stream holds its own copy of the bytes.
  Microsoft::WRL::ComPtr<IStream> stream;
  // Attach adopts the reference SHCreateMemStream returns, so the ComPtr releases it when this
  // function returns.
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(contents->data()),
                                  static_cast<UINT>(contents->size())));
  // With no stream there is no response; the failure HRESULT goes back to the caller.
  if (!stream) return E_OUTOFMEMORY;
  // The headers form one string, with CRLF between them.
  const std::wstring headers = L"Content-Type: " + os::to_utf16(file->content_type) +
                               L"\r\nContent-Security-Policy: " +
                               os::to_utf16(kContentSecurityPolicy);
  return environment->CreateWebResourceResponse(stream.Get(), 200, L"OK", headers.c_str(),
                                                response);
}

}  // namespace vandel::webview
