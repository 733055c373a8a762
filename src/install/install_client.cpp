/*
 * Runs the full-client install as one sequence. It opens and locks the client folder, reports
 * "Conectando...", asks for the expected digest, downloads or resumes the archive, checks the
 * digest when one was named, and extracts. Each step's error is returned as it stands, and the
 * lock lives until the function returns.
 */
#include "install/install_client.hpp"

#include "install/client_download.hpp"
#include "install/client_extraction.hpp"
#include "install/client_integrity.hpp"
#include "state/client_folder.hpp"
#include "state/client_lock.hpp"
#include "state/progress.hpp"

namespace vandel {

Status install_client(const Config& config, AppHandle& app, const ExpectedClientArchive& expected) {
  auto client = open_client_folder(config);
  if (!client) return std::move(client).take_error();
  // Held to the end: a second patcher on this folder would write the same partial file.
  auto lock = lock_client_folder(*client);
  if (!lock) return std::move(lock).take_error();

  emit_progress(app, {.patch_id = 0, .description = "Conectando...", .percent = 0});
  // The digest is fetched before the download, so an error from expected ends the command before
  // the partial file is touched.
  std::optional<ArchiveDigest> digest;
  if (expected) {
    auto announced = expected();
    if (!announced) return std::move(announced).take_error();
    digest = std::move(*announced);
  }
  if (auto downloaded = download_client_archive(config, app, *client); !downloaded) {
    return downloaded;
  }
  // Without a callback, or when it names no digest, the archive goes to extraction unchecked.
  if (digest) {
    if (auto checked = check_client_archive(*digest, *client); !checked) return checked;
  }
  return extract_client_archive(app, *client);
}

}  // namespace vandel
