#include "install/write_buffer.hpp"

#include <system_error>
#include <utility>

namespace vandel {

WriteBuffer::WriteBuffer(os::OutputFile& file, std::size_t capacity)
    : file_(file), capacity_(capacity) {
  filling_.reserve(capacity_);
}

WriteBuffer::~WriteBuffer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

Status WriteBuffer::write(std::string_view chunk) {
  if (chunk.size() <= capacity_ - filling_.size()) {
    filling_.append(chunk);
    return {};
  }
  if (auto settled = settle(); !settled) return settled;
  if (chunk.size() >= capacity_) {
    if (auto written = write_held(); !written) return written;
    return file_.write_all(chunk);
  }
  if (!hand_over()) {
    if (auto written = write_held(); !written) return written;
  }
  filling_.append(chunk);
  return {};
}

Status WriteBuffer::flush() {
  if (auto settled = settle(); !settled) return settled;
  return write_held();
}

Status WriteBuffer::settle() {
  Status outcome;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
    outcome = std::exchange(outcome_, Status{});
  }
  // What is held follows the bytes that failed: writing it would leave a gap.
  if (!outcome) filling_.clear();
  return outcome;
}

Status WriteBuffer::write_held() {
  if (filling_.empty()) return {};
  auto written = file_.write_all(filling_);
  // Even a failed write leaves the buffer empty: retrying could duplicate bytes on disk.
  filling_.clear();
  return written;
}

bool WriteBuffer::hand_over() {
  if (!writer_.joinable()) {
    try {
      writer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;  // written in this thread instead
    }
  }
  {
    std::lock_guard lock(mutex_);
    std::swap(filling_, writing_);
    busy_ = true;
  }
  changed_.notify_all();
  // Now holds the bytes of the last write, which are on disk.
  filling_.clear();
  if (filling_.capacity() < capacity_) filling_.reserve(capacity_);
  return true;
}

void WriteBuffer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return busy_ || quit_; });
    if (!busy_) return;
    lock.unlock();
    Status written = file_.write_all(writing_);
    lock.lock();
    outcome_ = std::move(written);
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vandel
