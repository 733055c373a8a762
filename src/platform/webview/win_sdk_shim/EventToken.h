// WebView2.h includes the Windows SDK's "EventToken.h"; mingw-w64 ships the same
// declaration (EventRegistrationToken) in lower case, which a case-sensitive build host
// does not match. This folder goes on the include path of the Windows window only.
#pragma once
#include <eventtoken.h>
