#pragma once

#include <string>
#include <string_view>

namespace vandel::zip {

// An entry name as stored, turned into UTF-8: taken as UTF-8 when the entry's
// flag bit 11 is set (invalid sequences become U+FFFD), else as code page 437.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

// True for a name that would leave the folder it is extracted into: it begins
// with "/" or "\", begins with a drive letter and ":", or has a ".." component
// when both "/" and "\" separate components.
bool name_leaves_folder(std::string_view name);

// True for a name that Windows would not take as a plain path below the folder: a
// backslash (a separator there), a ":" (a drive or an alternate data stream), a component
// ending in a dot or a space (dropped by Windows, so "a." is "a" and "..." leaves), or a
// device name with or without extension ("CON", "nul.txt", "COM1", "LPT9.dat").
bool name_unsafe_on_windows(std::string_view name);

// True for a name that must not be extracted: it leaves the folder, or it holds a NUL
// byte (the system would cut the name there and write another file). On Windows, also
// every name_unsafe_on_windows. Linux keeps those: there they are ordinary names inside
// the folder, and it already refuses the drive letters and leading backslashes that
// would leave it.
bool name_is_unsafe(std::string_view name);

}  // namespace vandel::zip
