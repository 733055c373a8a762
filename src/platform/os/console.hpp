#pragma once

#include <string>
#include <vector>

// What a command-line program needs from its console.
namespace vandel::os {

// The program's arguments as UTF-8. On Windows they are read from the wide command line,
// so a folder name outside the system code page arrives whole.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Standard output passes bytes unchanged: no "\r\n" for "\n" on Windows.
void set_binary_stdout();

}  // namespace vandel::os
