#include "platform/zip/extract_file.hpp"

#include <array>

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {

void Extractor::make_folder(std::string_view relative) const {
  (void)root_.open_folder(relative, true);
}

std::optional<ExtractFailure> Extractor::write_file(const Entry& entry, std::string_view relative) {
  const auto slash = relative.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? "" : relative.substr(0, slash);
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  auto disk_failure = [](Error error) { return ExtractFailure{std::move(error), false}; };

  auto folder = root_.open_folder(parent, true);
  if (!folder) return disk_failure(std::move(folder).take_error());
  if (cleared_.insert(std::string(parent)).second) folder->remove_stale_staged_files();

  auto file = folder->stage_file(name, entry.executable);
  if (!file) return disk_failure(std::move(file).take_error());
  auto reader = entry.reader();
  std::array<char, 8192> buffer;
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) {
      const bool from_disk = errors::is_io(got.error());
      return ExtractFailure{std::move(got).take_error(), !from_disk};
    }
    if (*got == 0) break;
    if (auto written = file->write_all(std::string_view(buffer.data(), *got)); !written) {
      return disk_failure(std::move(written).take_error());
    }
  }
  if (auto committed = file->commit(); !committed) {
    return disk_failure(std::move(committed).take_error());
  }
  return std::nullopt;
}

}  // namespace vandel::zip
