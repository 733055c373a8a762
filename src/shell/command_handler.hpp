#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/app_handle.hpp"
#include "common/config.hpp"
#include "common/responder.hpp"
#include "shell/worker_pool.hpp"

namespace vandel {

// The answer for a name that no command has.
std::string command_not_found(const std::string& name);

// The five commands behind the bridge. Task commands go to the pool; inline ones run
// on the caller's (the event loop's) thread.
class CommandHandler {
 public:
  CommandHandler(Config config, AppHandle& app, WorkerPool& pool)
      : config_(std::move(config)), app_(app), pool_(pool) {}

  // Answers every call exactly once, an unknown name with command_not_found.
  void handle(const std::string& name, const nlohmann::json& args, Responder responder);

 private:
  Config config_;
  AppHandle& app_;
  WorkerPool& pool_;
};

}  // namespace vandel
