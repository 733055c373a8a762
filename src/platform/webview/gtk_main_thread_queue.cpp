#include "platform/webview/gtk_main_thread_queue.hpp"

#include <glib.h>

namespace vandel::webview {

void MainThreadQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
  if (scheduled_) return;
  scheduled_ = true;
  // The source keeps the queue alive until it has run.
  auto* keep = new std::shared_ptr<MainThreadQueue>(shared_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<MainThreadQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      keep, [](gpointer data) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(data); });
}

void MainThreadQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    scheduled_ = false;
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
