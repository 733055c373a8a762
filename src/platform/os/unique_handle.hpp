#pragma once

#include <cstdint>
#include <utility>

namespace vandel::os {

// Owns one native handle (a file descriptor on POSIX, a HANDLE on Windows): closed on
// destruction, moved but never copied.
class UniqueHandle {
 public:
  using Native = std::intptr_t;
  static constexpr Native kInvalid = -1;

  UniqueHandle() = default;
  explicit UniqueHandle(Native handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, kInvalid));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Native get() const { return handle_; }
  bool valid() const { return handle_ != kInvalid; }
  // Gives up ownership without closing.
  Native release() { return std::exchange(handle_, kInvalid); }
  // Closes the handle held (errors dropped) and takes `handle`.
  void reset(Native handle = kInvalid);

 private:
  Native handle_ = kInvalid;
};

}  // namespace vandel::os
