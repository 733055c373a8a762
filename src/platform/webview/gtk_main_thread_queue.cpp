/*
 * Runs posted work on the GLib main loop by pairing a UiOutbox with GLib sources. post and
 * post_event schedule an immediate drain only when the outbox says one is needed. Each drain runs
 * what is due and, if the outbox returns a delay, schedules the next drain after it.
 */
#include "platform/webview/gtk_main_thread_queue.hpp"

#include <glib.h>

namespace vandel::webview {

void MainThreadQueue::post(std::function<void()> work) {
  if (outbox_.post(std::move(work))) schedule(UiOutbox::Clock::duration::zero());
}

void MainThreadQueue::post_event(std::string_view name, std::function<void()> deliver) {
  if (outbox_.post_event(name, std::move(deliver))) schedule(UiOutbox::Clock::duration::zero());
}

void MainThreadQueue::schedule(UiOutbox::Clock::duration delay) {
  // The source keeps the queue alive until it has run.
  auto* keep = new std::shared_ptr<MainThreadQueue>(shared_from_this());
  auto run = [](gpointer data) -> gboolean {
    (*static_cast<std::shared_ptr<MainThreadQueue>*>(data))->drain();
    return G_SOURCE_REMOVE;
  };
  auto release = [](gpointer data) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(data); };
  if (delay <= UiOutbox::Clock::duration::zero()) {
    // A zero or negative delay becomes an idle source at default priority.
    g_idle_add_full(G_PRIORITY_DEFAULT, run, keep, release);
    return;
  }
  // Rounded up so the drain never fires early: a delay of 1.2 ms becomes a 2 ms timeout.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), run, keep, release);
}

void MainThreadQueue::drain() {
  if (auto again = outbox_.drain(UiOutbox::Clock::now())) schedule(*again);
}

}  // namespace vandel::webview
