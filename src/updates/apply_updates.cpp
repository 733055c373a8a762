/*
 * Applies every pending patch to the client folder, in manifest order. It opens the folder, locks
 * it, reads the local patch level and fetches the manifest. Then, for each pending entry,
 * apply_patch downloads the archive, checks its integrity, extracts it and records its id as the
 * new level. A progress event goes out before each download and before each extraction, and a
 * final one follows the last patch. The first failure ends the run, and the levels of the patches
 * already applied stay written.
 */
#include "updates/apply_updates.hpp"

#include "state/client_folder.hpp"
#include "state/client_lock.hpp"
#include "state/patch_level.hpp"
#include "state/progress.hpp"
#include "updates/download_patch.hpp"
#include "updates/extract_patch.hpp"
#include "updates/manifest.hpp"
#include "updates/patch_integrity.hpp"
#include "updates/patch_progress.hpp"
#include "updates/pending_patches.hpp"

namespace vandel {
namespace {

// Downloads, extracts and records one patch. Its archive lives only in here, so it is
// dropped before the next download starts.
Status apply_patch(const Config& config, AppHandle& app, const os::Folder& client,
                   const PatchEntry& patch, std::uint32_t i, std::uint32_t n) {
  // The first event of each patch carries the download percent, and the event below carries the
  // extraction percent, so the bar moves twice per patch.
  emit_progress(app, {patch.id, downloading_patch_text(patch.description, i, n),
                      patch_download_percent(i, n)});
  auto archive = download_patch(config, patch.file);
  // A failed download returns the HTTP error as it is, and nothing is extracted.
  if (!archive) return std::move(archive).take_error();
  if (auto checked = check_patch_integrity(patch, *archive); !checked) return checked;

  emit_progress(app,
                {patch.id, applying_patch_text(patch.description), patch_extraction_percent(i, n)});
  if (auto extracted = extract_patch(*archive, client); !extracted) return extracted;
  // The level is written after each patch rather than once at the end. A later failure then leaves
  // version.txt at the last patch fully extracted, so the next run resumes there.
  write_patch_level(client, patch.id);
  return {};
}

}  // namespace

Status apply_updates(const Config& config, AppHandle& app) {
  auto client = open_client_folder(config);
  if (!client) return std::move(client).take_error();
  // Held to the end: two runs would write the same files and patch level.
  auto lock = lock_client_folder(*client);
  if (!lock) return std::move(lock).take_error();

  const std::uint32_t level = read_patch_level(config);
  auto manifest = fetch_manifest(config);
  if (!manifest) return std::move(manifest).take_error();

  const auto pending = pending_patches(*manifest, level);
  // pending_patches keeps every entry above the level, so n counts duplicates and entries in any
  // order.
  const auto n = static_cast<std::uint32_t>(pending.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    if (auto applied = apply_patch(config, app, *client, pending[i], i, n); !applied) {
      return applied;
    }
  }
  // The final event uses patch id 0 and 100 percent. It is sent only after every pending patch
  // succeeded, including when none was pending.
  emit_progress(app, {0, "Atualizado!", 100});
  return {};
}

}  // namespace vandel
