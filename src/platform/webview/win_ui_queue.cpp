/*
 * Binds UiOutbox to a Win32 window. Posts from any thread go to the outbox, and when it asks for a
 * wake, kWakeMessage is posted to the window. The window procedure calls drain, which runs due
 * work and arms kWakeTimer for any delay it answers.
 */
#include "platform/webview/win_ui_queue.hpp"

#include <chrono>

namespace vandel::webview {

void UiQueue::attach(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  // A wake requested before the window existed is delivered now.
  if (wake_pending_) {
    wake_pending_ = false;
    PostMessageW(window_, kWakeMessage, 0, 0);
  }
}

void UiQueue::detach() {
  {
    std::lock_guard lock(mutex_);
    if (window_) KillTimer(window_, kWakeTimer);
    window_ = nullptr;
  }
  // Closed outside mutex_, which guards only the window handle.
  outbox_.close();
}

void UiQueue::post(std::function<void()> work) {
  if (outbox_.post(std::move(work))) wake();
}

void UiQueue::post_event(std::string_view name, std::function<void()> deliver) {
  if (outbox_.post_event(name, std::move(deliver))) wake();
}

void UiQueue::wake() {
  std::lock_guard lock(mutex_);
  // The outbox asks once until its drain runs; before attach() the ask waits for it.
  if (!window_ || PostMessageW(window_, kWakeMessage, 0, 0) == FALSE) wake_pending_ = true;
}

void UiQueue::drain() {
  HWND window = nullptr;
  {
    std::lock_guard lock(mutex_);
    window = window_;
  }
  // Each drain kills the timer first, so it fires at most once per arming, even if a wake message
  // arrived earlier.
  if (window) KillTimer(window, kWakeTimer);
  const auto again = outbox_.drain(UiOutbox::Clock::now());
  if (!again || !window) return;
  // Rounded up so the timer never fires before the event is due: 70.2 ms becomes 71. While it
  // waits, awake_ stays set, so this timer is the only wake.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*again).count();
  SetTimer(window, kWakeTimer, static_cast<UINT>(ms > 0 ? ms : 1), nullptr);
}

}  // namespace vandel::webview
