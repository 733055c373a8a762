#pragma once

#include <string>
#include <string_view>

namespace vandel::os {

// Win32 speaks UTF-16; the core speaks UTF-8. Invalid sequences become U+FFFD.
std::string to_utf8(std::wstring_view text);
std::wstring to_utf16(std::string_view text);

}  // namespace vandel::os
