#include "state/installation.hpp"

#include <system_error>

#include "state/client_folder.hpp"
#include "state/partial_file.hpp"

namespace vandel {

bool is_client_installed(const Config& config) {
  const auto folder = client_folder(config);
  for (const char* marker : {"Vandel.exe", "data.grf", "DATA.ini"}) {
    std::error_code error;
    const auto status = std::filesystem::status(folder / marker, error);
    if (error || !std::filesystem::exists(status)) return false;
  }
  // An install that has not finished leaves the partial file; the markers may already be
  // out, but the client is not whole until its extraction ends.
  std::error_code error;
  const auto partial = std::filesystem::symlink_status(folder / kPartialFileName, error);
  return partial.type() == std::filesystem::file_type::not_found;
}

}  // namespace vandel
