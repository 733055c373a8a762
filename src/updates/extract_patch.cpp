#include "updates/extract_patch.hpp"

#include <string>

#include "platform/os/file.hpp"
#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"
#include "platform/zip/extract_file.hpp"

namespace vandel {
namespace {

// Entry names are UTF-8; the path keeps them as such on every platform.
std::filesystem::path name_as_path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

Status extract_patch(std::string_view archive_bytes, const std::filesystem::path& folder) {
  auto archive = zip::Archive::open_memory(archive_bytes);
  if (!archive) return std::move(archive).take_error();

  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto entry = archive->entry(index);
    if (!entry) return std::move(entry).take_error();
    if (zip::name_leaves_folder(entry->name)) continue;

    const auto output = folder / name_as_path(entry->name);
    if (entry->is_directory) {
      // A failure shows later, when a file inside cannot be created.
      os::create_folders(output);
      continue;
    }
    if (auto written = zip::extract_file(*entry, output); !written) return written;
  }
  return {};
}

}  // namespace vandel
