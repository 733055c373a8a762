#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/os/file.hpp"

namespace vandel {

// A fixed-size buffer in front of the partial download. A chunk that fits is copied in;
// otherwise the buffer is written out first and the chunk is copied into the emptied
// buffer, or written straight through when it is at least as large as the buffer.
class WriteBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = 4 * 1024 * 1024;

  explicit WriteBuffer(os::OutputFile& file, std::size_t capacity = kDefaultCapacity);

  Status write(std::string_view chunk);
  // Writes out what the buffer holds.
  Status flush();

 private:
  os::OutputFile& file_;
  std::size_t capacity_;
  std::string buffer_;
};

}  // namespace vandel
