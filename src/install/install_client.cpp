#include "install/install_client.hpp"

#include "install/client_download.hpp"
#include "install/client_extraction.hpp"
#include "state/client_folder.hpp"
#include "state/progress.hpp"

namespace vandel {

Status install_client(const Config& config, AppHandle& app) {
  const auto folder = client_folder(config);
  const auto partial_file = folder / kPartialFileName;

  emit_progress(app, {.patch_id = 0, .description = "Conectando...", .percent = 0});
  if (auto downloaded = download_client_archive(config, app, partial_file); !downloaded) {
    return downloaded;
  }
  return extract_client_archive(config, app, partial_file, folder);
}

}  // namespace vandel
