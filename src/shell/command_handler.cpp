#include "shell/command_handler.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "install/install_client.hpp"
#include "launch/launch_game.hpp"
#include "launch/open_url.hpp"
#include "updates/apply_updates.hpp"
#include "updates/check_updates.hpp"

namespace vandel {
namespace {

void answer(Responder& responder, Status status) {
  if (status) {
    responder.resolve("null");
  } else {
    responder.reject(status.error());
  }
}

std::string argument_error(const std::string& key, const std::string& command,
                           const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Decodes a required string argument the way the bridge does for every command.
Result<std::string> string_argument(const nlohmann::json& args, const std::string& key,
                                    const std::string& command) {
  if (!args.is_object()) {
    return make_error(argument_error(key, command, "expected an object of arguments"));
  }
  auto it = args.find(key);
  if (it == args.end())
    return make_error(argument_error(key, command, "missing required key " + key));
  if (!it->is_string()) {
    return make_error(argument_error(
        key, command, std::string("invalid type: ") + it->type_name() + ", expected a string"));
  }
  return it->get<std::string>();
}

}  // namespace

std::string command_not_found(const std::string& name) {
  return "Command " + name + " not found";
}

bool CommandHandler::handle(const std::string& name, const nlohmann::json& args,
                            Responder& responder) {
  if (name == "check_updates" || name == "apply_updates" || name == "install_client") {
    // The task owns everything it needs; the handler keeps no trace of it.
    auto task_responder = std::make_shared<Responder>(std::move(responder));
    pool_.spawn([name, config = config_, &app = app_, task_responder] {
      try {
        if (name == "check_updates") {
          auto status = check_updates(config);
          if (status) {
            task_responder->resolve(to_json(*status));
          } else {
            task_responder->reject(status.error());
          }
        } else if (name == "apply_updates") {
          answer(*task_responder, apply_updates(config, app));
        } else {
          answer(*task_responder, install_client(config, app));
        }
      } catch (const std::exception& e) {
        task_responder->reject(e.what());
      }
    });
    return true;
  }
  try {
    if (name == "launch_game") {
      answer(responder, launch_game(config_, app_));
      return true;
    }
    if (name == "open_url") {
      auto url = string_argument(args, "url", name);
      if (!url) {
        responder.reject(url.error());
        return true;
      }
      answer(responder, open_url(*url));
      return true;
    }
  } catch (const std::exception& e) {
    responder.reject(e.what());
    return true;
  }
  return false;
}

}  // namespace vandel
