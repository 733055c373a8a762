// Hostile inputs through vandel-cli against the local HTTPS server, each in a fresh client
// folder with a decoy folder beside it that must come out byte for byte unchanged. The
// rows here complete the link and size attacks tested beside install_client and
// apply_updates: bad archives and names, a planted partial file, an oversized manifest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zip_writer.hpp"
#include "install_fixture.hpp"
#include "tree_snapshot.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;

// Writes value little-endian at byte offset at, as ZIP header fields are stored; the string must
// already hold those bytes.
void set_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void set_le16(std::string& bytes, std::size_t at, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A 1,000-record archive whose records all point at one small local entry: a bomb that
// would write its entry a thousand times over.
std::string shared_header_bomb(const std::string& name) {
  const std::string one = make_zip({{.name = name, .data = pattern_bytes(1000, 51)}});
  // The single central directory record runs from its signature up to the end-of-central-directory
  // record, which is found from the back.
  const std::size_t central = one.find("PK\1\2");
  const std::size_t end = one.rfind("PK\5\6");
  const std::string record = one.substr(central, end - central);
  std::string bomb = one.substr(0, end);
  // Appending 999 copies after the original leaves 1,000 records, all naming the same local
  // header.
  for (int i = 1; i < 1000; ++i) bomb += record;
  bomb += one.substr(end);
  // The end record is the last 22 bytes only because the archive has no comment; its central
  // directory offset stays right since the records still begin where they did.
  const std::size_t eocd = bomb.size() - 22;
  // Entries on this disk, total entries and the directory size are raised to match the 1,000
  // records, so the archive is consistent apart from the overlap.
  set_le16(bomb, eocd + 8, 1000);
  set_le16(bomb, eocd + 10, 1000);
  set_le32(bomb, eocd + 12, static_cast<std::uint32_t>(1000 * record.size()));
  return bomb;
}

// lstat judges a symlink by its own mode bits, not by its target's.
bool is_executable(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & 0111) != 0;
}

class AttackTable : public InstallFixture {
 protected:
  // Lies beside the client folder; the link entries name a file in it, and each case snapshots it
  // to catch writes outside the client.
  fs::path decoy = dir / "decoy";
};

TEST_F(AttackTable, EachAttackFailsOrIsDefusedAndTheDecoyStaysUnchanged) {
  // 300 KiB, so the 100 KiB partial prefix ends inside this entry's data and the flipped byte at
  // 50 KiB falls there too.
  const std::string target = pattern_bytes(300 * 1024, 52);
  const std::string good = make_zip({{.name = "Vandel/"},
                                     {.name = "Vandel/data.grf", .data = target},
                                     {.name = "Vandel/Vandel.exe", .data = "game"}});
  // A partial file of the right length whose bytes differ from the server's inside the
  // first entry's data: the resume takes it at its word, and the entry's CRC-32 refuses it.
  std::string wrong_prefix = good.substr(0, 100 * 1024);
  wrong_prefix[50 * 1024] = static_cast<char>(~wrong_prefix[50 * 1024]);
  const std::string link_target = (decoy / "file.txt").string();
  const std::string manifest_prefix = R"({"latest":1,"patches":[]})";
  // A valid manifest padded with 16 MiB of spaces, so the body is just over 16 MiB while still
  // being well-formed JSON.
  const std::string huge_manifest = manifest_prefix + std::string(16 * 1024 * 1024, ' ');

  struct Case {
    std::string name;
    std::string command;  // install_client or apply_updates
    std::function<void()> arrange;
    std::string last_line;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"planted short partial with a wrong prefix", "install_client",
       [&] {
         write_file(partial(), wrong_prefix);
         server.route("/Vandel.zip", Reply{.body = good, .honor_range = true});
       },
       R"({"error":"Invalid checksum"})",
       [&] {
         // The client resumed from the partial's length rather than downloading from the start.
         EXPECT_EQ(last_range(), "bytes=" + std::to_string(wrong_prefix.size()) + "-");
         EXPECT_FALSE(fs::exists(partial())) << "a partial file proven bad is deleted";
         EXPECT_FALSE(fs::exists(client / "data.grf"));
       }},
      {"overlapping entries in the client archive", "install_client",
       [&] { server.route("/Vandel.zip", Reply{.body = shared_header_bomb("top/x")}); },
       R"({"error":"Zip inválido: invalid Zip archive: Entries overlap each other"})",
       [&] { EXPECT_EQ(names_in(client), std::vector<std::string>{"Vandel.lock"}); }},
      {"overlapping entries in a patch", "apply_updates",
       [&] { server.route("/patches/p1.zip", Reply{.body = shared_header_bomb("x")}); },
       R"({"error":"invalid Zip archive: Entries overlap each other"})",
       [&] {
         EXPECT_EQ(names_in(client), (std::vector<std::string>{"Vandel.lock", "version.txt"}));
         EXPECT_EQ(read_file(client / "version.txt"), "0");
       }},
      {"NUL in a patch entry's name", "apply_updates",
       [&] {
         // The explicit length 14 keeps the NUL in the name; built from the literal alone the
         // string would stop at it. The case expects that entry skipped and ok.txt still applied.
         server.route("/patches/p1.zip",
                      Reply{.body = make_zip({{.name = std::string("Vandel\0exe.txt", 14),
                                               .data = "x",
                                               .unix_mode = 0100755},
                                              {.name = "ok.txt", .data = "fine"}})});
       },
       R"({"ok":null})",
       [&] {
         EXPECT_EQ(names_in(client),
                   (std::vector<std::string>{"Vandel.lock", "ok.txt", "version.txt"}));
       }},
      {"symlink-mode entry in the client archive", "install_client",
       [&] {
         server.route(
             "/Vandel.zip",
             Reply{.body = make_zip(
                       {{.name = "top/link", .data = link_target, .unix_mode = 0120777}})});
       },
       R"({"ok":null})",
       [&] {
         // The symlink-mode entry comes out as a plain, non-executable file whose content is the
         // target path.
         EXPECT_FALSE(fs::is_symlink(client / "link"));
         EXPECT_EQ(read_file(client / "link"), link_target);
         EXPECT_FALSE(is_executable(client / "link"));
       }},
      {"symlink-mode entry in a patch", "apply_updates",
       [&] {
         server.route("/patches/p1.zip",
                      Reply{.body = make_zip(
                                {{.name = "link", .data = link_target, .unix_mode = 0120777}})});
       },
       R"({"ok":null})",
       [&] {
         EXPECT_FALSE(fs::is_symlink(client / "link"));
         EXPECT_EQ(read_file(client / "link"), link_target);
         EXPECT_FALSE(is_executable(client / "link"));
       }},
      {"manifest above 16 MiB for apply_updates", "apply_updates",
       [&] { server.route("/patches/version.json", Reply{.body = huge_manifest}); },
       R"({"error":"error decoding response body"})",
       [&] { EXPECT_EQ(read_file(client / "version.txt"), "0"); }},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty client and a fresh decoy, so one case's leftovers cannot
    // reach the next.
    fs::remove_all(client);
    fs::remove_all(decoy);
    fs::create_directories(client);
    write_file(decoy / "file.txt", "decoy file");
    write_file(decoy / "Vandel", "decoy named like the cut name");
    // apply_updates needs an installed level; 0 makes p1.zip the one patch to fetch.
    if (c.command == "apply_updates") write_file(client / "version.txt", "0");
    // The default manifest is routed before arrange so a case, like the oversized one, can replace
    // it.
    server.route("/patches/version.json",
                 Reply{.body = R"({"latest":1,"patches":[{"id":1,"file":"p1.zip",)"
                               R"("description":"um"}]})"});
    c.arrange();
    // Snapshot after arrange, so only the run itself can change the decoy.
    const auto before = snapshot(decoy);

    const auto lines = lines_of(
        run_cli({"--client-dir", client.string(), "--patch-url", server.base_url() + "/patches",
                 "--client-url", archive_url(), "--ca-file", ca_file, c.command})
            .out);
    // An empty output stops the whole test, not just this case.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(snapshot(decoy), before);
    c.check();
  }
}

}  // namespace
}  // namespace vandel::test
