/*
 * Keeps one mutex-guarded queue of tasks. The constructor starts threads that pull from it, and
 * the destructor raises the stop flag, wakes them all and joins them.
 */
#include "shell/worker_pool.hpp"

namespace vandel {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // A worker wakes on new work or on shutdown. A stopping pool still drains the tasks already
      // queued, and a worker returns only once the queue is empty.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A task answers its own responder; an escaped exception must not end the pool.
    }
  }
}

}  // namespace vandel
