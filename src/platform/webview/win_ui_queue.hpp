#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace vandel::webview {

// Hands work from any thread to the window's thread, run in the order posted: one
// window message wakes the UI thread, which then drains the whole queue.
class UiQueue {
 public:
  // The message the window's procedure answers with drain().
  static constexpr UINT kWakeMessage = WM_APP + 1;

  // UI thread: work posted from now on (and any already waiting) wakes this window.
  void attach(HWND window);
  // UI thread, as the window goes: later work is dropped.
  void detach();
  void post(std::function<void()> work);
  // UI thread, on kWakeMessage.
  void drain();

 private:
  void wake_locked();

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  HWND window_ = nullptr;
  bool woken_ = false;
  bool closed_ = false;
};

}  // namespace vandel::webview
