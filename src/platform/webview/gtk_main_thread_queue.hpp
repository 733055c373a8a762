#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/webview/ui_outbox.hpp"

namespace vandel::webview {

// Hands work from any thread to the GLib main loop, run in the order posted, with the
// page's events paced (ui_outbox.hpp). An idle source drains the outbox, a timeout
// source wakes it again when an event waits for its frame.
class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
 public:
  void post(std::function<void()> work);
  void post_event(std::string_view name, std::function<void()> deliver);

 private:
  void schedule(UiOutbox::Clock::duration delay);
  void drain();

  UiOutbox outbox_;
};

}  // namespace vandel::webview
