/*
 * Rebuilds the arguments as UTF-8 from the wide command line and switches standard output to
 * binary mode.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/os/console.hpp"
#include "platform/os/wide_text_win.hpp"

namespace vandel::os {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // When the wide command line cannot be split, the narrow argv is returned unchanged.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void set_binary_stdout() {
  // Flushes first so bytes already buffered in text mode are written before the mode changes.
  std::fflush(stdout);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace vandel::os
