#include "shell/command_handler.hpp"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "install/install_client.hpp"
#include "launch/launch_game.hpp"
#include "launch/open_url.hpp"
#include "updates/apply_updates.hpp"
#include "updates/check_updates.hpp"
#include "updates/client_digest.hpp"

namespace vandel {
namespace {

// What a command body sees: the settings, the application handle and the page's arguments.
struct Call {
  const Config& config;
  AppHandle& app;
  const std::string& name;
  const nlohmann::json& args;
};

// A command's outcome as the page receives it: JSON text of the value, or the error text.
using Body = Result<std::string> (*)(const Call&);

enum class RunsOn { worker_pool, inline_on_caller };

struct Command {
  std::string_view name;
  RunsOn runs_on;
  Body body;
};

Result<std::string> as_answer(Status status) {
  if (!status) return std::move(status).take_error();
  return std::string("null");
}

template <typename T>
Result<std::string> as_answer(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return to_json(*result);
}

std::string argument_error(const std::string& key, const std::string& command,
                           const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Decodes a required string argument the way the bridge does for every command.
Result<std::string> string_argument(const Call& call, const std::string& key) {
  if (!call.args.is_object()) {
    return make_error(argument_error(key, call.name, "expected an object of arguments"));
  }
  auto it = call.args.find(key);
  if (it == call.args.end())
    return make_error(argument_error(key, call.name, "missing required key " + key));
  if (!it->is_string()) {
    return make_error(argument_error(
        key, call.name, std::string("invalid type: ") + it->type_name() + ", expected a string"));
  }
  return it->get<std::string>();
}

Result<std::string> run_open_url(const Call& call) {
  auto url = string_argument(call, "url");
  if (!url) return std::move(url).take_error();
  return as_answer(open_url(*url));
}

// Names compare byte for byte. Arguments named `app` come from the bridge, never the page.
constexpr std::array<Command, 5> kCommands{{
    {"check_updates", RunsOn::worker_pool,
     [](const Call& c) { return as_answer(check_updates(c.config)); }},
    {"apply_updates", RunsOn::worker_pool,
     [](const Call& c) { return as_answer(apply_updates(c.config, c.app)); }},
    {"install_client", RunsOn::worker_pool,
     [](const Call& c) {
       // A keyed build checks the client archive against the signed manifest's word.
       return as_answer(
           install_client(c.config, c.app, [&c] { return expected_client_archive(c.config); }));
     }},
    {"launch_game", RunsOn::inline_on_caller,
     [](const Call& c) { return as_answer(launch_game(c.config, c.app)); }},
    {"open_url", RunsOn::inline_on_caller, run_open_url},
}};

// Runs one body and answers the responder from its result; nothing escapes.
void run_and_answer(Body body, const Call& call, Responder& responder) {
  try {
    auto answer = body(call);
    if (answer) {
      responder.resolve(std::move(*answer));
    } else {
      responder.reject(answer.error());
    }
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("the command failed unexpectedly");
  }
}

}  // namespace

std::string command_not_found(const std::string& name) {
  return "Command " + name + " not found";
}

void CommandHandler::handle(const std::string& name, const nlohmann::json& args,
                            Responder responder) {
  for (const auto& command : kCommands) {
    if (command.name != name) continue;
    if (command.runs_on == RunsOn::inline_on_caller) {
      run_and_answer(command.body, Call{config_, app_, name, args}, responder);
      return;
    }
    // The task owns everything it needs; the handler keeps no trace of it. Task commands
    // take no page arguments.
    auto task_responder = std::make_shared<Responder>(std::move(responder));
    pool_.spawn([body = command.body, config = config_, &app = app_, name, task_responder] {
      const nlohmann::json no_args = nlohmann::json::object();
      run_and_answer(body, Call{config, app, name, no_args}, *task_responder);
    });
    return;
  }
  responder.reject(command_not_found(name));
}

}  // namespace vandel
