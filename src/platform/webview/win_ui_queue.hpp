#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string_view>

#include "platform/webview/ui_outbox.hpp"

namespace vandel::webview {

// Hands work from any thread to the window's thread, run in the order posted, with the
// page's events paced (ui_outbox.hpp): one window message wakes the UI thread, which
// drains the outbox; a timer wakes it again when an event waits for its frame.
class UiQueue {
 public:
  // The message (and the timer's id) the window's procedure answers with drain().
  static constexpr UINT kWakeMessage = WM_APP + 1;
  static constexpr UINT_PTR kWakeTimer = 0x56414E;

  // UI thread: work posted from now on (and any already waiting) wakes this window.
  void attach(HWND window);
  // UI thread, as the window goes: later work is dropped.
  void detach();
  void post(std::function<void()> work);
  void post_event(std::string_view name, std::function<void()> deliver);
  // UI thread, on kWakeMessage and on WM_TIMER with kWakeTimer.
  void drain();

 private:
  void wake();

  UiOutbox outbox_;
  std::mutex mutex_;  // guards window_ and wake_pending_
  HWND window_ = nullptr;
  bool wake_pending_ = false;  // a wake asked for before the window was attached
};

}  // namespace vandel::webview
