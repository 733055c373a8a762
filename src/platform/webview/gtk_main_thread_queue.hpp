#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vandel::webview {

// Hands work from any thread to the GLib main loop, run in the order posted. One
// idle source drains the whole queue, so order never depends on GLib's scheduling.
class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
 public:
  void post(std::function<void()> work);

 private:
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  bool scheduled_ = false;
};

}  // namespace vandel::webview
