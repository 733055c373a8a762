#pragma once

#include <cstddef>
#include <functional>

#include "common/result.hpp"

namespace vandel {

inline constexpr std::size_t kContextStackSize = 8u * 1024u * 1024u;

// Runs the work on a new thread with the given stack size and waits for it.
// Fails only when the thread cannot be made: "unable to create thread with 8MiB
// stack: " and the system's reason.
Status run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work);

}  // namespace vandel
