#include <windows.h>

#include <string>

#include "platform/os/executable_path.hpp"

namespace vandel::os {

std::optional<std::filesystem::path> executable_path() {
  // Long paths can exceed MAX_PATH; a full buffer means the name was cut short.
  constexpr std::size_t kLongestPath = 32768;
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= kLongestPath) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vandel::os
