/*
 * Reads byte ranges for the two sources: memory answers with a view into the caller's buffer, a
 * file reads the range into the caller's scratch buffer and answers with a view of that.
 */
#include "platform/zip/byte_source.hpp"

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {

Result<std::span<const std::uint8_t>> MemorySource::read(std::uint64_t offset, std::size_t length,
                                                         std::span<std::uint8_t>) const {
  // Testing offset first and then comparing length with size minus offset never overflows; with
  // 100 bytes, offset 90 and length 20 fail because 20 > 10.
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    return errors::io(errors::kShortFile);
  }
  const auto* start = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + offset;
  return std::span<const std::uint8_t>(start, length);
}

Result<std::unique_ptr<FileSource>> FileSource::make(os::ReadOnlyFile file) {
  // The size is fixed here, so a file that later grows is still read only up to this size.
  auto size = file.regular_size();
  if (!size) return errors::io(size.error());
  return std::unique_ptr<FileSource>(new FileSource(std::move(file), *size));
}

Result<std::span<const std::uint8_t>> FileSource::read(std::uint64_t offset, std::size_t length,
                                                       std::span<std::uint8_t> scratch) const {
  // The scratch buffer must also hold the whole range, since read_at writes into it and nowhere
  // else.
  if (offset > size_ || length > size_ - offset || length > scratch.size()) {
    return errors::io(errors::kShortFile);
  }
  auto got = file_.read_at(offset, scratch.first(length));
  if (!got) return errors::io(got.error());
  if (*got != length) return errors::io(errors::kShortFile);  // the file shrank since it was opened
  return std::span<const std::uint8_t>(scratch.data(), length);
}

}  // namespace vandel::zip
