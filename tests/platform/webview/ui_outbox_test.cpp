/*
 * Exercises UiOutbox, which queues deliveries from any thread for the UI thread. post and
 * post_event return true when the post should wake the UI thread. drain(now) runs what is due and
 * returns the wait before the next event may go out, or nullopt when nothing is left. Events are
 * spaced by kEventInterval, and everything queued behind a waiting event is held back with it.
 */
#include "platform/webview/ui_outbox.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vandel::webview {
namespace {

using namespace std::chrono_literals;
using Clock = UiOutbox::Clock;

// An outbox and the record of what it delivered, in order.
struct Outbox {
  UiOutbox outbox;
  std::vector<std::string> delivered;

  // The payload is copied into the delivery, which records it when drained.
  bool event(const std::string& name, const std::string& payload) {
    return outbox.post_event(name, [this, payload] { delivered.push_back(payload); });
  }
  bool work(const std::string& label) {
    return outbox.post([this, label] { delivered.push_back(label); });
  }
  // Runs `post` on a thread of its own, as a worker does.
  template <class Post>
  void from_worker(Post post) {
    // Joining before returning means every post is queued before the test drains.
    std::thread worker(post);
    worker.join();
  }
};

// A fixed start time, because the tests pass the clock to drain themselves.
const Clock::time_point t0{};

TEST(UiOutbox, AWorkersBurstOfProgressReachesThePageAsItsLatestEventThenTheReply) {
  Outbox box;
  box.from_worker([&] {
    EXPECT_TRUE(box.event("patch-progress", "1%"));  // the first post wakes the UI thread
    for (int percent = 2; percent <= 99; ++percent) {
      EXPECT_FALSE(box.event("patch-progress", std::to_string(percent) + "%"));
    }
    EXPECT_FALSE(box.work("reply"));
  });
  // Each later progress event replaced the waiting one, so only 99% is delivered, then the reply.
  EXPECT_EQ(box.outbox.drain(t0), std::nullopt);
  EXPECT_EQ(box.delivered, (std::vector<std::string>{"99%", "reply"}));
}

TEST(UiOutbox, EventsGoOutAtMostOncePerFrameAndWhatFollowsWaitsBehindThem) {
  Outbox box;
  box.event("patch-progress", "a");
  box.outbox.drain(t0);
  box.event("patch-progress", "b");
  box.work("reply");
  // Event b is due kEventInterval after a, so 5 ms in the wait left is kEventInterval minus 5 ms,
  // and the reply stays behind b.
  EXPECT_EQ(box.outbox.drain(t0 + 5ms), UiOutbox::kEventInterval - 5ms);
  EXPECT_EQ(box.delivered, (std::vector<std::string>{"a"}));
  EXPECT_EQ(box.outbox.drain(t0 + UiOutbox::kEventInterval), std::nullopt);
  EXPECT_EQ(box.delivered, (std::vector<std::string>{"a", "b", "reply"}));
}

TEST(UiOutbox, OnlyAWaitingEventOfTheSameNameAndThreadWithNothingAfterItIsReplaced) {
  Outbox box;
  box.event("patch-progress", "first");  // goes out at once; the rest wait for frames
  box.outbox.drain(t0);
  box.event("patch-progress", "before reply");
  box.work("reply");
  box.event("patch-progress", "next command");  // the reply stands between: kept apart
  box.event("other", "other name");
  box.event("patch-progress", "after other name");
  box.from_worker([&] { box.event("patch-progress", "another thread"); });
  box.event("patch-progress", "same thread again");

  Clock::time_point now = t0;
  while (auto wait = box.outbox.drain(now)) now += *wait;
  EXPECT_EQ(box.delivered, (std::vector<std::string>{
                               "first", "before reply", "reply", "next command", "other name",
                               "after other name", "another thread", "same thread again"}));
  // Each of the six events after the first takes a frame, so the clock stops six intervals on.
  EXPECT_EQ(now, t0 + 6 * UiOutbox::kEventInterval);
}

TEST(UiOutbox, AFailedDeliveryDoesNotStopTheRestAndCloseDropsEverything) {
  Outbox box;
  box.outbox.post([] { throw std::runtime_error("the page is gone"); });
  box.work("after");
  EXPECT_EQ(box.outbox.drain(t0), std::nullopt);
  EXPECT_EQ(box.delivered, (std::vector<std::string>{"after"}));

  // The outbox emptied in the last drain, so this post wakes the thread again.
  EXPECT_TRUE(box.work("woken again once drained"));
  box.outbox.close();
  EXPECT_FALSE(box.work("dropped"));
  EXPECT_FALSE(box.event("patch-progress", "dropped"));
  EXPECT_EQ(box.outbox.drain(t0), std::nullopt);
  // The post made before close was dropped as well.
  EXPECT_EQ(box.delivered, (std::vector<std::string>{"after"}));
}

}  // namespace
}  // namespace vandel::webview
