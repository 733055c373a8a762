#include "install/write_buffer.hpp"

namespace vandel {

WriteBuffer::WriteBuffer(os::OutputFile& file, std::size_t capacity)
    : file_(file), capacity_(capacity) {
  buffer_.reserve(capacity_);
}

Status WriteBuffer::write(std::string_view chunk) {
  if (chunk.size() <= capacity_ - buffer_.size()) {
    buffer_.append(chunk);
    return {};
  }
  if (auto flushed = flush(); !flushed) return flushed;
  if (chunk.size() >= capacity_) return file_.write_all(chunk);
  buffer_.append(chunk);
  return {};
}

Status WriteBuffer::flush() {
  if (buffer_.empty()) return {};
  auto written = file_.write_all(buffer_);
  // Even a failed write leaves the buffer empty: retrying could duplicate bytes on disk.
  buffer_.clear();
  return written;
}

}  // namespace vandel
