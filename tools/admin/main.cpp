// vandel-admin: publishes and checks the patch server's content (keys, patches, the
// client archive, the manifest's signature). See the README's section for server admins.
#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"
#include "platform/os/console.hpp"
#include "publish.hpp"
#include "verify.hpp"

namespace {

namespace admin = vandel::admin;

// Printed for help and after every usage error.
constexpr const char* kUsage =
    "usage:\n"
    "  vandel-admin keygen --out SECRET_KEY_FILE\n"
    "  vandel-admin make-patch OLD_DIR NEW_DIR --id N --description TEXT --server DIR\n"
    "                          [--file NAME] [--method deflate|zstd|xz|bzip2|store] [--key FILE]\n"
    "  vandel-admin make-client TREE --out DIR/Vandel.zip [--server DIR] [--method M] [--key "
    "FILE]\n"
    "  vandel-admin sign DIR --key FILE\n"
    "  vandel-admin verify URL_OR_DIR [--public-key KEY] [--ca-file PEM] [--client FILE_OR_URL]\n";

// Options are keyed by their name without the leading "--".
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

// Thrown for a bad command line; main turns it into exit status 2 followed by the usage text.
struct UsageError {
  std::string message;
};

// Every option takes a value; anything else is positional.
Arguments parse(const std::vector<std::string>& argv, std::size_t first,
                const std::set<std::string>& allowed) {
  Arguments arguments;
  const std::size_t argc = argv.size();
  // Starting at `first` skips the program and command names.
  for (std::size_t i = first; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Anything without a leading "--" is positional, including a lone "-" or "-x".
    if (!arg.starts_with("--")) {
      arguments.positional.emplace_back(arg);
      continue;
    }
    const std::string name(arg.substr(2));
    if (!allowed.contains(name)) throw UsageError{"unknown option " + std::string(arg)};
    // The value is always the next argument, even when it starts with "--": "--out --key" stores
    // "--key" as the value of out.
    if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
    // emplace refuses a name already stored, so a repeated option is an error rather than the
    // later one winning.
    if (!arguments.options.emplace(name, argv[++i]).second) {
      throw UsageError{std::string(arg) + " given twice"};
    }
  }
  return arguments;
}

std::string required(const Arguments& arguments, const std::string& name) {
  const auto it = arguments.options.find(name);
  if (it == arguments.options.end()) throw UsageError{"--" + name + " is required"};
  return it->second;
}

std::optional<std::string> optional(const Arguments& arguments, const std::string& name) {
  const auto it = arguments.options.find(name);
  if (it == arguments.options.end()) return std::nullopt;
  return it->second;
}

void expect_positional(const Arguments& arguments, std::size_t count) {
  if (arguments.positional.size() != count) {
    throw UsageError{"expected " + std::to_string(count) + " folder or file argument(s)"};
  }
}

admin::Method method_of(const Arguments& arguments) {
  // Without --method, deflate is used.
  const auto name = optional(arguments, "method").value_or("deflate");
  const auto method = admin::method_named(name);
  if (!method) throw UsageError{"unknown --method " + name};
  return *method;
}

std::uint32_t id_of(const std::string& text) {
  std::uint32_t id = 0;
  // from_chars takes no sign or spaces: "12" gives 12, "12a" stops early and is refused,
  // "4294967296" is out of range, and "0" parses but is refused by the check.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id == 0) {
    throw UsageError{"--id must be a whole number from 1 to 4294967295"};
  }
  return id;
}

std::filesystem::path required_path(const Arguments& arguments, const std::string& name) {
  return admin::path_from_utf8(required(arguments, name));
}

std::optional<std::filesystem::path> optional_path(const Arguments& arguments,
                                                   const std::string& name) {
  if (auto text = optional(arguments, name)) return admin::path_from_utf8(*text);
  return std::nullopt;
}

int run(const std::vector<std::string>& argv) {
  // argv[0] is the program name, so the command is argv[1].
  if (argv.size() < 2) throw UsageError{"missing command"};
  const std::string command = argv[1];
  if (command == "--help" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "keygen") {
    // The parse starts at 2, after the program and command names, and allowed names the only
    // options each command accepts.
    const auto arguments = parse(argv, 2, {"out"});
    expect_positional(arguments, 0);
    return admin::keygen(required_path(arguments, "out"));
  }
  if (command == "sign") {
    const auto arguments = parse(argv, 2, {"key"});
    expect_positional(arguments, 1);
    return admin::sign(admin::path_from_utf8(arguments.positional[0]),
                       required_path(arguments, "key"));
  }
  if (command == "make-patch") {
    const auto arguments = parse(argv, 2, {"id", "description", "server", "file", "method", "key"});
    expect_positional(arguments, 2);
    admin::PatchRequest request;
    request.old_dir = admin::path_from_utf8(arguments.positional[0]);
    request.new_dir = admin::path_from_utf8(arguments.positional[1]);
    request.id = id_of(required(arguments, "id"));
    request.description = required(arguments, "description");
    request.server_dir = required_path(arguments, "server");
    request.file = optional(arguments, "file");
    request.method = method_of(arguments);
    request.key_file = optional_path(arguments, "key");
    return admin::make_patch(request);
  }
  if (command == "make-client") {
    const auto arguments = parse(argv, 2, {"out", "server", "method", "key"});
    expect_positional(arguments, 1);
    admin::ClientRequest request;
    request.tree = admin::path_from_utf8(arguments.positional[0]);
    request.out = required_path(arguments, "out");
    // Without --server, the manifest goes beside the archive; "--out Vandel.zip" has an empty
    // parent, and the next line turns that into ".".
    request.server_dir = optional_path(arguments, "server").value_or(request.out.parent_path());
    if (request.server_dir.empty()) request.server_dir = ".";
    request.method = method_of(arguments);
    request.key_file = optional_path(arguments, "key");
    return admin::make_client(request);
  }
  if (command == "verify") {
    const auto arguments = parse(argv, 2, {"public-key", "ca-file", "client"});
    expect_positional(arguments, 1);
    admin::VerifyRequest request;
    request.source = arguments.positional[0];
    // Absent key and CA options reach verify as empty strings, while --client stays optional.
    request.public_key = optional(arguments, "public-key").value_or("");
    request.ca_file = optional(arguments, "ca-file").value_or("");
    request.client = optional(arguments, "client");
    return admin::verify(request);
  }
  // Any other word, including an option given in place of a command, is a usage error.
  throw UsageError{"unknown command " + command};
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 in and out on every system; "\n" stays "\n" in what scripts read (the public key).
  vandel::os::set_binary_stdout();
  try {
    // Commands return their own status, which becomes the exit status; only exceptions are mapped
    // below.
    return run(vandel::os::utf8_arguments(argc, argv));
  } catch (const UsageError& error) {
    // Usage errors give status 2 and any other exception gives 1, so scripts can tell a bad
    // command line from a failed run.
    std::cerr << "vandel-admin: " << error.message << "\n" << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "vandel-admin: " << error.what() << "\n";
    return 1;
  }
}
