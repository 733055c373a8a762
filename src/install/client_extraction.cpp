#include "install/client_extraction.hpp"

#include <cstdint>
#include <string>
#include <system_error>

#include "install/client_download_validator.hpp"
#include "install/download_progress.hpp"
#include "platform/os/file.hpp"
#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"
#include "platform/zip/extract_file.hpp"
#include "state/patch_level.hpp"
#include "state/progress.hpp"

namespace vandel {

std::string_view path_below_top_folder(std::string_view entry_name) {
  const auto slash = entry_name.find('/');
  return slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
}

Status extract_client_archive(const Config& config, AppHandle& app,
                              const std::filesystem::path& partial_file,
                              const std::filesystem::path& client_folder) {
  emit_progress(app, {.patch_id = 0, .description = "Extraindo arquivos...", .percent = 86});

  // Opened here rather than by the reader so the failure carries the bare OS text.
  auto file = zip::ReadOnlyFile::open(partial_file);
  if (!file) return make_error("Erro ao abrir zip: " + file.error());
  auto archive = zip::Archive::open_file(std::move(file).value());
  if (!archive) return make_error("Zip inválido: " + archive.error());

  const auto count = static_cast<std::uint32_t>(archive->size());
  for (std::uint32_t index = 0; index < count; ++index) {
    auto entry = archive->entry(index);
    if (!entry) return std::move(entry).take_error();

    const std::string_view relative = path_below_top_folder(entry->name);
    if (relative.empty() || zip::name_leaves_folder(relative)) continue;

    const auto output = client_folder / std::filesystem::path(relative);
    if (entry->is_directory) {
      os::create_folders(output);
    } else if (auto extracted = zip::extract_file(*entry, output); !extracted) {
      return extracted;
    }
    emit_progress(app, {.patch_id = 0,
                        .description = extracting_text(index, count),
                        .percent = extracting_percent(index, count)});
  }

  // The archive still holds the file open; unlinking it by name is fine on every system
  // we read it on (the reader never reopens by path).
  remove_partial_file(partial_file);
  write_patch_level(config, 0);
  emit_progress(app, {.patch_id = 0, .description = "Cliente instalado!", .percent = 100});
  return {};
}

}  // namespace vandel
