#include "install/client_extraction.hpp"

#include <cstdint>
#include <string>

#include "install/client_download_validator.hpp"
#include "install/download_progress.hpp"
#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"
#include "platform/zip/extract_file.hpp"
#include "platform/zip/zip_errors.hpp"
#include "state/partial_file.hpp"
#include "state/patch_level.hpp"
#include "state/progress.hpp"

namespace vandel {
namespace {

// A partial file whose own bytes were refused would be taken as complete by every later
// attempt (the server answers 416), so it goes; a failing disk keeps it for a resume.
Error fail_extraction(const os::Folder& client, Error error, bool archive_at_fault) {
  if (archive_at_fault) remove_partial_file(client);
  return error;
}

}  // namespace

std::string_view path_below_top_folder(std::string_view entry_name) {
  const auto slash = entry_name.find('/');
  return slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
}

Status extract_client_archive(AppHandle& app, const os::Folder& client) {
  emit_progress(app, {.patch_id = 0, .description = "Extraindo arquivos...", .percent = 86});

  // Opened here rather than by the reader so the failure carries the bare OS text.
  auto file = client.open_read(kPartialFileName);
  if (!file) return make_error("Erro ao abrir zip: " + file.error());
  auto archive = zip::Archive::open_file(std::move(file).value());
  if (!archive) {
    const bool bad_bytes = !zip::errors::is_io(archive.error());
    return fail_extraction(client, make_error("Zip inválido: " + archive.error()), bad_bytes);
  }

  const auto count = static_cast<std::uint32_t>(archive->size());
  auto place = [](std::string_view name) -> std::optional<std::string_view> {
    const std::string_view relative = path_below_top_folder(name);
    if (relative.empty() || zip::name_is_unsafe(relative)) return std::nullopt;
    return relative;
  };
  auto written = [&](std::size_t index) {
    const auto i = static_cast<std::uint32_t>(index);
    emit_progress(app, {.patch_id = 0,
                        .description = extracting_text(i, count),
                        .percent = extracting_percent(i, count)});
  };
  if (auto failed = zip::extract_entries(*archive, client, place, written)) {
    return fail_extraction(client, std::move(failed->error), failed->archive_at_fault);
  }

  // The archive still holds the file open; removing it by name is fine on every system
  // we read it on (the reader never reopens by path).
  remove_partial_file(client);
  write_patch_level(client, 0);
  emit_progress(app, {.patch_id = 0, .description = "Cliente instalado!", .percent = 100});
  return {};
}

}  // namespace vandel
