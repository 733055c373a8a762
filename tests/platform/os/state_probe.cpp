// Started by the process tests as the "game": records what it inherited into the file
// named by VANDEL_PROBE_OUT: "fd N" for each open descriptor, then its /proc status lines.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main() {
  const char* out = std::getenv("VANDEL_PROBE_OUT");
  if (out == nullptr) return 2;
  // Listed before this program opens anything of its own.
  std::string text;
  for (int fd = 0; fd < 256; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) text += "fd " + std::to_string(fd) + "\n";
  }
  std::ifstream status("/proc/self/status");
  text.append(std::istreambuf_iterator<char>(status), {});
  const std::string partial = std::string(out) + ".tmp";
  std::ofstream(partial) << text;
  return std::rename(partial.c_str(), out) == 0 ? 0 : 1;
}
