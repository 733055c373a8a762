#include "install/install_client.hpp"

#include "install/client_download.hpp"
#include "install/client_extraction.hpp"
#include "install/client_integrity.hpp"
#include "state/client_folder.hpp"
#include "state/progress.hpp"

namespace vandel {

Status install_client(const Config& config, AppHandle& app, const ExpectedClientArchive& expected) {
  const auto folder = client_folder(config);
  const auto partial_file = folder / kPartialFileName;

  emit_progress(app, {.patch_id = 0, .description = "Conectando...", .percent = 0});
  std::optional<ArchiveDigest> digest;
  if (expected) {
    auto announced = expected();
    if (!announced) return std::move(announced).take_error();
    digest = std::move(*announced);
  }
  if (auto downloaded = download_client_archive(config, app, partial_file); !downloaded) {
    return downloaded;
  }
  if (digest) {
    if (auto checked = check_client_archive(*digest, partial_file); !checked) return checked;
  }
  return extract_client_archive(config, app, partial_file, folder);
}

}  // namespace vandel
