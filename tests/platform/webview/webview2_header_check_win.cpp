// Compiled, never run: the WebView2 SDK's header builds with mingw-w64 and our shim.
#include <windows.h>

#include "WebView2.h"

static_assert(sizeof(EventRegistrationToken) == sizeof(__int64));
static_assert(sizeof(ICoreWebView2*) == sizeof(void*));
