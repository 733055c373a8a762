#pragma once

#include <cstdint>
#include <string>

#include "common/app_handle.hpp"

namespace vandel {

inline constexpr const char* kProgressEvent = "patch-progress";

struct ProgressPayload {
  std::uint32_t patch_id = 0;
  std::string description;
  std::uint32_t percent = 0;
};

// {"patch_id":N,"description":"...","percent":N}, members in that order.
std::string to_json(const ProgressPayload& payload);

// Sends one patch-progress event; any failure of the delivery is dropped.
void emit_progress(AppHandle& app, ProgressPayload payload) noexcept;

}  // namespace vandel
