/*
 * Opens a patch archive straight from memory and extracts it over the folder. Each entry keeps its
 * own name unless zip::name_is_unsafe rejects that name.
 */
#include "updates/extract_patch.hpp"

#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"
#include "platform/zip/extract_file.hpp"

namespace vandel {

Status extract_patch(std::string_view archive_bytes, const os::Folder& folder) {
  auto archive = zip::Archive::open_memory(archive_bytes);
  if (!archive) return std::move(archive).take_error();

  // The place callback maps an entry name to its target. Returning nullopt skips the entry, and a
  // safe name is passed through unchanged.
  auto place = [](std::string_view name) -> std::optional<std::string_view> {
    if (zip::name_is_unsafe(name)) return std::nullopt;
    return name;
  };
  // The per-entry callback does nothing here. extract_entries gives back a value only on failure,
  // and that value carries the error.
  if (auto failed = zip::extract_entries(*archive, folder, place, [](std::size_t) {})) {
    return std::move(failed->error);
  }
  return {};
}

}  // namespace vandel
