#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vandel::webview {

// The work waiting for a window's UI thread, in the order posted, with the page's events
// paced: the page shows only the latest progress, and a call into it per event made an
// install in the window slower than the same install headless. So an event goes out at
// most every kEventInterval, and an event that has not gone out yet is replaced by a newer one of
// the same name from the same thread (the same command: a command emits and then answers
// from one worker thread). Anything else posted after an event (the command's reply
// above all) ends the replacing, so no event follows its command's reply and the last one
// before it is never dropped.
//
// Backend-neutral: a backend wakes its UI thread when post() asks it to, and calls drain()
// there, again after the delay drain() answers.
class UiOutbox {
 public:
  using Clock = std::chrono::steady_clock;
  // Ten updates a second: smooth enough for a progress line, and the page repaints (in
  // software, beside an install using every core) a sixth as often as at one per display frame.
  static constexpr Clock::duration kEventInterval = std::chrono::milliseconds(100);

  // Each answers whether the caller must wake the UI thread for a drain. Any thread.
  bool post(std::function<void()> work);
  bool post_event(std::string_view name, std::function<void()> deliver);

  // UI thread: runs what is due, in order. Answers the delay after which to call it again,
  // or nothing when the outbox is empty (the next post wakes the thread again).
  std::optional<Clock::duration> drain(Clock::time_point now);

  // Drops what waits; later posts are dropped too.
  void close();

 private:
  struct Item {
    std::function<void()> work;
    std::string event;  // empty for plain work
    std::thread::id from;
  };
  bool push(Item item);

  std::mutex mutex_;
  std::deque<Item> items_;
  bool awake_ = false;  // a wake, a timer or a drain is under way
  bool closed_ = false;
  std::optional<Clock::time_point> last_event_;
};

}  // namespace vandel::webview
