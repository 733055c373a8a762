/*
 * Runs a piece of work on a new pthread with a chosen stack size and blocks until it ends. Only a
 * failure to create the thread is reported.
 */
#include "shell/big_stack_thread.hpp"

#include <pthread.h>

#include "platform/os/os_error.hpp"

namespace vandel {
namespace {

void* run_work(void* data) {
  // The pointer is the caller's std::function, which stays alive because the creating call joins
  // before it returns.
  auto& work = *static_cast<std::function<void()>*>(data);
  try {
    work();
  } catch (...) {
    // The work reports its own failure; nothing may escape a thread's entry.
  }
  return nullptr;
}

std::string stack_label(std::size_t bytes) {
  // For example, 8388608 divides evenly and gives "8MiB", while 1000 gives "1000 bytes".
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + "MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work) {
  const std::string prefix = "unable to create thread with " + stack_label(stack_size) + " stack: ";
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return make_error(prefix + os::os_error_text(rc));
  rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  // When the stack size cannot be set, creation is skipped, but the attributes are still destroyed
  // below.
  if (rc == 0) rc = pthread_create(&thread, &attr, run_work, &work);
  pthread_attr_destroy(&attr);
  if (rc != 0) return make_error(prefix + os::os_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vandel
