#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "platform/zip/byte_source.hpp"

namespace vandel::zip {

// The compressed bytes of one entry, handed out piece by piece. From a memory
// source the pieces are views of the buffer; from a file they are read into one
// 256 KiB buffer, so a piece is valid until the next call.
class CompressedInput {
 public:
  CompressedInput(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                  std::uint64_t length);

  // The next piece; empty once everything was handed out.
  Result<std::span<const std::uint8_t>> next();

 private:
  std::shared_ptr<const ByteSource> source_;
  std::uint64_t offset_;
  std::uint64_t left_;
  std::vector<std::uint8_t> scratch_;
};

// A producer of decompressed bytes.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Fills up to out.size() bytes (out is never empty) and answers how many; at
  // least one until the stream's end, then 0. Errors carry the decoder's text.
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

}  // namespace vandel::zip
