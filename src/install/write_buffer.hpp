#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/result.hpp"
#include "platform/os/file.hpp"

namespace vandel {

// A fixed-size buffer in front of the partial download. A chunk that fits is copied in;
// otherwise the buffer is written out first and the chunk is copied into the emptied
// buffer, or written straight through when it is at least as large as the buffer.
//
// A full buffer is written out by a thread of its own while the next one fills, so the
// disk's copy overlaps the network and TLS work instead of following it. Bytes reach the
// file in the order received. A failed write is reported by the next call that has to
// wait for it (the next hand-over or flush), and what was held after it is dropped: the
// file stays an exact prefix of the body.
class WriteBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = 4 * 1024 * 1024;

  explicit WriteBuffer(os::OutputFile& file, std::size_t capacity = kDefaultCapacity);
  // Waits for a write in flight.
  ~WriteBuffer();
  WriteBuffer(const WriteBuffer&) = delete;
  WriteBuffer& operator=(const WriteBuffer&) = delete;

  Status write(std::string_view chunk);
  // Writes out what the buffer holds, after the write in flight.
  Status flush();

 private:
  // Waits for the write in flight and gives its outcome; drops what is held when it failed.
  Status settle();
  // Starts writing the held bytes; false when no thread could be started.
  bool hand_over();
  // Writes the held bytes here and now.
  Status write_held();
  void run();

  os::OutputFile& file_;
  std::size_t capacity_;
  std::string filling_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string writing_;  // the writer thread's while busy_
  bool busy_ = false;
  bool quit_ = false;
  Status outcome_;
  std::thread writer_;
};

}  // namespace vandel
