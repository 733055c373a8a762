#include "platform/webview/win_ui_queue.hpp"

namespace vandel::webview {

void UiQueue::attach(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  if (!pending_.empty()) wake_locked();
}

void UiQueue::detach() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
  closed_ = true;
  pending_.clear();
}

void UiQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  pending_.push_back(std::move(work));
  wake_locked();
}

void UiQueue::wake_locked() {
  // One wake message at a time: the drain takes everything queued before it runs.
  if (woken_ || !window_) return;
  woken_ = PostMessageW(window_, kWakeMessage, 0, 0) != FALSE;
}

void UiQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    woken_ = false;
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (...) {
      // One failed delivery must not stop the ones behind it.
    }
  }
}

}  // namespace vandel::webview
