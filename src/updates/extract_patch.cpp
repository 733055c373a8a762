#include "updates/extract_patch.hpp"

#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"
#include "platform/zip/extract_file.hpp"

namespace vandel {

Status extract_patch(std::string_view archive_bytes, const os::Folder& folder) {
  auto archive = zip::Archive::open_memory(archive_bytes);
  if (!archive) return std::move(archive).take_error();

  zip::Extractor extractor(folder);
  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto entry = archive->entry(index);
    if (!entry) return std::move(entry).take_error();
    if (zip::name_is_unsafe(entry->name)) continue;

    if (entry->is_directory) {
      extractor.make_folder(entry->name);
    } else if (auto failed = extractor.write_file(*entry, entry->name)) {
      return std::move(failed->error);
    }
  }
  return {};
}

}  // namespace vandel
