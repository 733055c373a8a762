#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/os/file.hpp"

namespace vandel::zip {

// Random access to the archive's bytes. Sources are shared by an archive, its
// entries and their readers, and are only read, so one may be used from several
// threads at once without locks (file reads keep no position).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // False when read() answers with views and never touches `scratch`.
  virtual bool needs_scratch() const { return true; }
  // Bytes [offset, offset + length). A memory source answers with a view into
  // its buffer and leaves `scratch` alone; a file source reads into `scratch`
  // (which must hold `length` bytes) and answers with a view of it. Reading past
  // the end is an error.
  virtual Result<std::span<const std::uint8_t>> read(std::uint64_t offset, std::size_t length,
                                                     std::span<std::uint8_t> scratch) const = 0;
};

// A buffer that the caller keeps alive for as long as the archive is used.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool needs_scratch() const override { return false; }
  Result<std::span<const std::uint8_t>> read(std::uint64_t offset, std::size_t length,
                                             std::span<std::uint8_t> scratch) const override;

 private:
  std::string_view bytes_;
};

class FileSource final : public ByteSource {
 public:
  // Reads the file's size once; fails with an "i/o error: " text.
  static Result<std::unique_ptr<FileSource>> make(os::ReadOnlyFile file);

  std::uint64_t size() const override { return size_; }
  Result<std::span<const std::uint8_t>> read(std::uint64_t offset, std::size_t length,
                                             std::span<std::uint8_t> scratch) const override;

 private:
  FileSource(os::ReadOnlyFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  os::ReadOnlyFile file_;
  std::uint64_t size_;
};

}  // namespace vandel::zip
