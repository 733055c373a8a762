/*
 * Test helpers that run vandel-admin and write and read file trees. The fixture serves a folder
 * over HTTPS, generates a key pair, and publishes a client plus three patches built from four
 * successive trees. Tests then run vandel-cli against the served folder. The constructor prepares
 * the server, the CA file and the key. publish_set must run before cli is expected to find any
 * published files.
 */
#include "admin_fixture.hpp"

#include <fstream>

namespace vandel::test {
namespace {

namespace fs = std::filesystem;

std::string varied(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (auto& c : bytes) {
    // A simple linear congruential step. The same size and seed always give the same bytes, and
    // different seeds give different files.
    seed = seed * 1103515245u + 12345u;
    // Byte values 0..10 compress somewhat but not to nothing.
    c = static_cast<char>((seed >> 16) % 11);
  }
  return bytes;
}

}  // namespace

ProcessResult run_admin(const std::vector<std::string>& args) {
  // The admin binary path is always argv[0], ahead of the caller's arguments.
  std::vector<std::string> argv{VANDEL_ADMIN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

void write_tree(const fs::path& root, const Files& files) {
  for (const auto& [name, content] : files) {
    // Names go through u8string, so UTF-8 names such as "prontera ção.gat" become the right path.
    const auto path = root / fs::path(std::u8string(name.begin(), name.end()));
    fs::create_directories(path.parent_path());
    write_file(path, content);
    // Files ending in .exe get owner execute permission so the scripts can be run.
    if (name.ends_with(".exe")) {
      fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    }
  }
}

Files read_tree(const fs::path& root) {
  Files files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    // Relative generic names use "/" so they compare directly with the keys from versions().
    const auto name = item.path().lexically_relative(root).generic_u8string();
    // The folder lock stays after every run by design; it is empty and no tree holds it.
    if (name == u8"Vandel.lock") continue;
    files[std::string(name.begin(), name.end())] = read_file(item.path());
  }
  return files;
}

AdminFixture::AdminFixture() {
  fs::create_directories(served);
  server.serve_folder(served);
  // The CA file lets vandel-cli trust the test server through --ca-file.
  ca_file = server.write_ca(dir / "ca.pem").string();
  auto made = run_admin({"keygen", "--out", key_file.string()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  // The public key is the first line of keygen's output.
  public_key = made.out.substr(0, made.out.find('\n'));
}

std::vector<Files> AdminFixture::versions() {
  // Each step changes something different: v1 edits a texture and adds a non-ASCII map, v2
  // replaces data.grf and adds an empty file, and v3 edits the executable and DATA.ini.
  Files v0{{"Vandel.exe", "#!/bin/sh\necho v0\n"},
           {"data.grf", varied(300000, 1)},
           {"DATA.ini", "[Data]\n"},
           {"data/texture/a.bmp", "A0"},
           {"System/itemInfo.lub", "items"}};
  Files v1 = v0;
  v1["data/texture/a.bmp"] = "A1";
  v1["data/mapas/prontera ção.gat"] = varied(5000, 2);
  Files v2 = v1;
  v2["data.grf"] = varied(310000, 3);
  v2["data/vazio.txt"] = "";
  Files v3 = v2;
  v3["Vandel.exe"] = "#!/bin/sh\necho v3\n";
  v3["DATA.ini"] = "[Data]\n0=data.grf\n";
  return {v0, v1, v2, v3};
}

void AdminFixture::publish_set() {
  const auto trees = versions();
  for (std::size_t i = 0; i < trees.size(); ++i) {
    write_tree(dir / ("v" + std::to_string(i)), trees[i]);
  }
  // The client archive is built from v0. Each patch id goes from v(id-1) to v(id) and is written
  // into the served folder.
  auto client =
      run_admin({"make-client", (dir / "v0").string(), "--out", (served / "Vandel.zip").string(),
                 "--method", "xz", "--key", key_file.string()});
  ASSERT_EQ(client.exit_code, 0) << client.err;
  // Indexed by id - 1, so each patch uses a different compression method.
  const char* methods[] = {"deflate", "zstd", "bzip2"};
  for (int id = 1; id <= 3; ++id) {
    auto patch =
        run_admin({"make-patch", (dir / ("v" + std::to_string(id - 1))).string(),
                   (dir / ("v" + std::to_string(id))).string(), "--id", std::to_string(id),
                   "--description", "Atualização nº " + std::to_string(id), "--server",
                   served.string(), "--method", methods[id - 1], "--key", key_file.string()});
    ASSERT_EQ(patch.exit_code, 0) << patch.err;
  }
}

ProcessResult AdminFixture::cli(const fs::path& client, const std::string& command, bool keyed) {
  // Patches and the client archive come from the same test server.
  std::vector<std::string> args{"--client-dir", client.string(),
                                "--patch-url",  server.base_url(),
                                "--client-url", server.base_url() + "/Vandel.zip",
                                "--ca-file",    ca_file};
  // Unkeyed runs leave out --public-key, so the CLI checks no signatures.
  if (keyed) {
    args.push_back("--public-key");
    args.push_back(public_key);
  }
  args.push_back(command);
  return run_cli(args);
}

std::string AdminFixture::final_line(const ProcessResult& result) const {
  const auto lines = lines_of(result.out);
  // An empty string when there was no output.
  return lines.empty() ? "" : lines.back();
}

}  // namespace vandel::test
