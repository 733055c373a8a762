#include "platform/zip/extract_file.hpp"

#include <array>

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {

void Extractor::make_folder(std::string_view relative) const {
  (void)root_.open_folder(relative, true);
}

Result<const os::Folder*> Extractor::folder_of(std::string_view parent) {
  if (open_folder_ && open_parent_ == parent) return &*open_folder_;
  open_folder_.reset();
  auto folder = root_.open_folder(parent, true);
  if (!folder) return std::move(folder).take_error();
  open_folder_.emplace(std::move(*folder));
  open_parent_ = parent;
  if (cleared_.insert(open_parent_).second) open_folder_->remove_stale_staged_files();
  return &*open_folder_;
}

std::optional<ExtractFailure> Extractor::write_file(const Entry& entry, std::string_view relative) {
  const auto slash = relative.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? "" : relative.substr(0, slash);
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  auto disk_failure = [](Error error) { return ExtractFailure{std::move(error), false}; };

  auto folder = folder_of(parent);
  if (!folder) return disk_failure(std::move(folder).take_error());
  auto file = (*folder)->stage_file(name, entry.executable);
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
