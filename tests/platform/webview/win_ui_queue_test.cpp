/*
 * Checks that UiQueue runs work posted from several threads on the thread that owns the attached
 * window, keeps each poster's order, keeps going past a task that throws, and drops work posted
 * after detach. A message-only window keeps a pointer to the queue in its user data and drains the
 * queue when it gets kWakeMessage. The test thread then pumps its own messages until the expected
 * work has run.
 */
#include "platform/webview/win_ui_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace vandel::webview {
namespace {

// A message-only window that drains the queue on its wake message, as the main window does.
class QueueWindow {
 public:
  explicit QueueWindow(UiQueue& queue) {
    WNDCLASSW window_class{};
    // A captureless lambda converts to the window procedure. The queue pointer is null until
    // SetWindowLongPtrW below, so a wake message arriving before that goes to DefWindowProcW.
    window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
      auto* queue = reinterpret_cast<UiQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (message == UiQueue::kWakeMessage && queue) {
        queue->drain();
        return 0;
      }
      return DefWindowProcW(window, message, w, l);
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VandelQueueTest";
    RegisterClassW(&window_class);
    // HWND_MESSAGE makes a message-only window: nothing is shown, but posted messages still reach
    // the procedure on this thread.
    window_ = CreateWindowExW(0, L"VandelQueueTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&queue));
  }
  ~QueueWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

  // Runs the thread's messages until done() holds.
  template <class Done>
  static void pump_until(Done done) {
    MSG message{};
    while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

 private:
  HWND window_ = nullptr;
};

TEST(UiQueue, RunsEveryThreadsWorkOnTheWindowThreadInTheOrderPosted) {
  UiQueue queue;
  QueueWindow window(queue);
  const DWORD ui_thread = GetCurrentThreadId();
  std::vector<std::pair<int, int>> ran;  // (poster, sequence); touched on this thread only
  bool all_on_ui_thread = true;
  // Posted with no window attached: the queue must hold it and run it first once attach gives it a
  // window.
  queue.post([&] { ran.emplace_back(-1, 0); });  // before the window is attached
  queue.attach(window.get());

  constexpr int kPosters = 4;
  constexpr int kEach = 250;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < kEach; ++i) {
        queue.post([&, poster, i] {
          all_on_ui_thread = all_on_ui_thread && GetCurrentThreadId() == ui_thread;
          ran.emplace_back(poster, i);
        });
      }
    });
  }
  // 1 + 4 * 250 = 1001 tasks. Only the drained tasks touch ran, so reading its size here needs no
  // lock.
  QueueWindow::pump_until([&] { return ran.size() == 1 + kPosters * kEach; });
  // The join comes after the pump, because the posters' work only runs while this thread
  // dispatches messages.
  for (auto& poster : posters) poster.join();

  EXPECT_TRUE(all_on_ui_thread);
  EXPECT_EQ(ran.front(), std::make_pair(-1, 0));
  std::vector<int> next(kPosters, 0);
  // Only each poster's own order is checked; how the four posters interleave is left open.
  for (auto it = ran.begin() + 1; it != ran.end(); ++it) {
    EXPECT_EQ(it->second, next[it->first]++) << "poster " << it->first;
  }
}

TEST(UiQueue, WorkThatThrowsDoesNotStopTheRestAndDetachDropsLaterWork) {
  UiQueue queue;
  QueueWindow window(queue);
  queue.attach(window.get());
  int ran = 0;
  // The queue must contain this exception, so the next task still runs.
  queue.post([] { throw 1; });
  queue.post([&] { ++ran; });
  QueueWindow::pump_until([&] { return ran == 1; });

  queue.detach();
  queue.post([&] { ++ran; });
  // After detach the post is dropped, so draining on this thread directly leaves ran at 1.
  queue.drain();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vandel::webview
