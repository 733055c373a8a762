#include "state/installation.hpp"

#include <system_error>

#include "state/client_folder.hpp"

namespace vandel {

bool is_client_installed(const Config& config) {
  const auto folder = client_folder(config);
  for (const char* marker : {"Vandel.exe", "data.grf", "DATA.ini"}) {
    std::error_code error;
    const auto status = std::filesystem::status(folder / marker, error);
    if (error || !std::filesystem::exists(status)) return false;
  }
  return true;
}

}  // namespace vandel
