/*
 * Threads append under one mutex through push, which reports a wake only for the first item after
 * the outbox went idle. drain pops one item at a time under the lock and runs it with the lock
 * released. It clears awake_ only once it finds the queue empty, so awake_ stays set while a delay
 * is pending.
 */
#include "platform/webview/ui_outbox.hpp"

namespace vandel::webview {

bool UiOutbox::post(std::function<void()> work) {
  return push(Item{std::move(work), {}, std::this_thread::get_id()});
}

bool UiOutbox::post_event(std::string_view name, std::function<void()> deliver) {
  const auto from = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (!items_.empty()) {
      Item& last = items_.back();
      if (!last.event.empty() && last.event == name && last.from == from) {
        last.work = std::move(deliver);
        return false;  // the waiting event already has its wake
      }
    }
  }
  return push(Item{std::move(deliver), std::string(name), from});
}

bool UiOutbox::push(Item item) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  items_.push_back(std::move(item));
  // One wake is enough for a whole burst of posts, because awake_ stays true until drain empties
  // the queue.
  if (awake_) return false;
  awake_ = true;
  return true;
}

std::optional<UiOutbox::Clock::duration> UiOutbox::drain(Clock::time_point now) {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) {
        awake_ = false;
        return std::nullopt;
      }
      Item& first = items_.front();
      // For example, after an event delivered at t = 0 ms, an event reached at t = 30 ms answers a
      // 70 ms delay and stays at the front.
      if (!first.event.empty()) {
        // Whatever stands behind a waiting event waits with it: order is kept.
        if (last_event_ && now < *last_event_ + kEventInterval)
          return *last_event_ + kEventInterval - now;
        last_event_ = now;
      }
      work = std::move(first.work);
      items_.pop_front();
    }
    // The work runs outside the lock, so it may post to this same outbox.
    try {
      work();
    } catch (...) {
      // One failed delivery must not stop the ones behind it.
    }
  }
}

void UiOutbox::close() {
  // Declared before the lock guard, so the dropped items' functions are destroyed after the mutex
  // is released.
  std::deque<Item> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(items_);
}

}  // namespace vandel::webview
