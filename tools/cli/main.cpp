// vandel-cli: runs one patcher command headless, through the same command handler as
// the window, printing each event and the final answer as one JSON line.
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/signature.hpp"
#include "platform/os/console.hpp"
#include "settings/build_config.hpp"
#include "shell/command_handler.hpp"
#include "shell/worker_pool.hpp"

namespace {

// Options come first, then one COMMAND and at most one ARGS_JSON.
constexpr const char* kUsage =
    "usage: vandel-cli [--client-dir DIR] [--patch-url URL] [--client-url URL] [--ca-file PEM] "
    "[--public-key KEY] COMMAND [ARGS_JSON]\n";

// Shared by handler threads calling emit and by main calling print_final; the mutex keeps each
// JSON line whole on stdout.
class StdoutApp final : public vandel::AppHandle {
 public:
  // payload_json is inserted unquoted and must already be valid JSON, giving for example
  // {"event":"x","payload":{}}.
  void emit(const std::string& event, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    std::string line =
        "{\"event\":" + vandel::json_quote(event) + ",\"payload\":" + payload_json + "}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushing each line lets a reading process see events as they happen.
    std::fflush(stdout);
  }
  // The process already ends once the single reply arrives, so an exit request has nothing to do.
  void request_exit(int) override {}

  void print_final(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

int usage_error(std::string_view message) {
  std::cerr << "vandel-cli: " << message << "\n" << kUsage;
  // Exit code 2 marks a usage mistake; 1 is kept for a command that failed.
  return 2;
}

}  // namespace

int main(int raw_argc, char** raw_argv) {
  vandel::os::set_binary_stdout();
  const std::vector<std::string> argv = vandel::os::utf8_arguments(raw_argc, raw_argv);
  const int argc = static_cast<int>(argv.size());
  // Starts from the built-in settings; each option below overrides one field.
  vandel::Config config = vandel::build_config();
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The first argument not starting with "--" ends the options and is taken as COMMAND.
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // Every option except --help takes the next argument as its value.
    if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--client-dir") {
      // UTF-8 on every system (a plain string would be the ANSI code page on Windows).
      config.client_dir = std::filesystem::path(std::u8string(value.begin(), value.end()));
    } else if (arg == "--patch-url") {
      config.patch_base_url = value;
    } else if (arg == "--client-url") {
      config.client_archive_url = value;
    } else if (arg == "--ca-file") {
      config.extra_ca_file = value;
    } else if (arg == "--public-key") {
      // Must be a whole key: an empty or broken one would silently mean "unsigned" or
      // "refuse everything".
      const auto key = vandel::crypto::base64_decode(value);
      if (!key || key->size() != vandel::crypto::kPublicKeyBytes)
        return usage_error("--public-key needs a base64 Ed25519 public key");
      config.manifest_public_key = value;
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  if (i >= argc) return usage_error("missing COMMAND");
  const std::string command = argv[i++];
  nlohmann::json args = nlohmann::json::object();
  if (i < argc) {
    // Parsing with exceptions turned off yields a discarded value on bad JSON instead of throwing.
    args = nlohmann::json::parse(argv[i++], nullptr, false);
    if (args.is_discarded() || !args.is_object())
      return usage_error("ARGS_JSON must be a JSON object");
  }
  // At most one ARGS_JSON is accepted.
  if (i < argc) return usage_error("unexpected argument " + argv[i]);

  StdoutApp app;
  std::promise<vandel::Reply> answered;
  auto reply_future = answered.get_future();
  {
    // The pool and handler live only in this block, which is left only after the responder has set
    // the reply.
    vandel::WorkerPool pool(2);
    vandel::CommandHandler handler(config, app, pool);
    handler.handle(command, args, vandel::Responder([&answered](vandel::Reply reply) {
                     answered.set_value(std::move(reply));
                   }));
    reply_future.wait();
  }
  // On success reply.value is written as raw JSON under "ok"; on failure it is quoted as a string
  // under "error".
  const auto reply = reply_future.get();
  if (reply.ok) {
    app.print_final("{\"ok\":" + reply.value + "}\n");
    return 0;
  }
  app.print_final("{\"error\":" + vandel::json_quote(reply.value) + "}\n");
  return 1;
}
