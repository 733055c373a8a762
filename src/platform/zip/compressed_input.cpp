/*
 * Hands out an entry's compressed bytes in pieces of at most 256 KiB, moving an offset and a
 * remaining count forward after each successful read. For example, 600 KiB comes out as 256, 256
 * and 88 KiB, then as an empty piece.
 */
#include "platform/zip/compressed_input.hpp"

#include <algorithm>

namespace vandel::zip {

namespace {
// Large enough that a big entry costs few reads of the file.
constexpr std::size_t kPieceSize = 256 * 1024;
}  // namespace

CompressedInput::CompressedInput(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                                 std::uint64_t length)
    : source_(std::move(source)), offset_(offset), left_(length) {}

Result<std::span<const std::uint8_t>> CompressedInput::next() {
  if (left_ == 0) return std::span<const std::uint8_t>();
  auto length = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kPieceSize));
  // The buffer is allocated once, on the first call, and only for sources that read into it.
  if (scratch_.empty() && source_->needs_scratch()) scratch_.resize(kPieceSize);
  auto piece = source_->read(offset_, length, scratch_);
  // On failure offset and count stay where they were, so a later call asks for the same piece
  // again.
  if (!piece) return piece;
  offset_ += length;
  left_ -= length;
  return piece;
}

}  // namespace vandel::zip
