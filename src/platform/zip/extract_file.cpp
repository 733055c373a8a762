#include "platform/zip/extract_file.hpp"

#include <array>

#include "platform/os/file.hpp"

namespace vandel::zip {

Status extract_file(const Entry& entry, const std::filesystem::path& output) {
  if (output.has_parent_path()) os::create_folders(output.parent_path());
  auto file = os::OutputFile::create(output, entry.executable);
  if (!file) return std::move(file).take_error();

  auto reader = entry.reader();
  std::array<char, 8192> buffer;
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) return std::move(got).take_error();
    if (*got == 0) break;
    if (auto written = file->write_all(std::string_view(buffer.data(), *got)); !written) {
      return written;
    }
  }
  return file->close();
}

}  // namespace vandel::zip
