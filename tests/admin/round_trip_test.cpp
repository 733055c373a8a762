// What vandel-admin publishes, a keyed vandel-cli installs and applies; what was tampered
// with after publishing, it refuses without touching the client folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "admin_fixture.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;

using AdminRoundTrip = AdminFixture;

// Compared whole against the last line cli prints, so key order and spacing must match exactly: a
// command that succeeds with no value answers a null "ok".
const std::string kOk = R"({"ok":null})";

// The expected last line for a failure; the text is pasted in unescaped, so it must hold no quote
// or backslash, and accented letters are expected raw in the output.
std::string error_line(const std::string& text) {
  return R"({"error":")" + text + "\"}";
}

TEST_F(AdminRoundTrip, KeyedPatcherInstallsAndAppliesWhatWasPublished) {
  publish_set();
  // With --client, verify also checks the client archive, so the five lines are the manifest,
  // patches 1 to 3 and the archive.
  auto verified = run_admin({"verify", server.base_url(), "--public-key", public_key, "--ca-file",
                             ca_file, "--client", server.base_url() + "/Vandel.zip"});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  EXPECT_EQ(lines_of(verified.out).size(), 5u) << verified.out;

  const auto player = dir / "player";
  fs::create_directories(player);
  // Installing into an empty folder must give exactly version 0's tree plus a version.txt reading
  // "0"; the lambda builds that expected map in place.
  EXPECT_EQ(final_line(cli(player, "install_client")), kOk);
  EXPECT_EQ(read_tree(player), [] {
    auto expected = versions()[0];
    expected["version.txt"] = "0";
    return expected;
  }());
  // Right after install the local level is 0 and three patches are pending; needs_install is false
  // because the client is now in place.
  EXPECT_EQ(final_line(cli(player, "check_updates")),
            R"({"ok":{"latest":3,"local":0,"needs_install":false,"pending":3}})");
  EXPECT_EQ(final_line(cli(player, "apply_updates")), kOk);

  // Applying all three patches must leave exactly version 3's tree, with no leftover or stale
  // files, and version.txt at "3".
  auto expected = versions()[3];
  expected["version.txt"] = "3";
  EXPECT_EQ(read_tree(player), expected);
  // The executable bit on Vandel.exe must survive the install and patch path.
  EXPECT_NE(fs::status(player / "Vandel.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(AdminRoundTrip, TamperingIsRefusedAndNothingIsWritten) {
  publish_set();
  const auto player = dir / "player";
  auto installed = versions()[0];
  installed["version.txt"] = "0";
  // The version 0 tree is written directly, so apply_updates is the only command that fetches
  // anything, and each case can compare the folder against this map.
  write_tree(player, installed);

  // Flips the lowest bit of the middle byte: for a 10-byte file, byte 5. The size stays the same,
  // so only the digest check can catch it.
  const auto change_byte = [](const std::string& bytes) {
    std::string changed = bytes;
    changed[changed.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    return changed;
  };
  // The text must be longer than 10 characters; index 10 swaps between 'A' and 'B', whichever it
  // was not.
  const auto change_letter = [](const std::string& text) {  // stays base64, signs nothing
    std::string changed = text;
    changed[10] = text[10] == 'A' ? 'B' : 'A';
    return changed;
  };
  const auto change_description = [](const std::string& text) {
    std::string changed = text;
    // The length 5 counts bytes: in UTF-8 "nº 1" is n (1), º (2), space (1), 1 (1). The manifest
    // must contain "nº 1", or find returns npos and replace throws.
    changed.replace(changed.find("nº 1"), 5, "nº 7");
    return changed;
  };
  struct Case {
    const char* file;
    std::function<std::string(const std::string&)> tamper;
    std::string error;
  };
  // The manifest edits are not signed again, so both manifest cases end in the signature error;
  // only the altered patch reaches the digest check.
  for (const auto& c : {
           Case{"patch-1.zip", change_byte, "Patch corrompido: patch-1.zip (verificação falhou)"},
           Case{"version.json", change_description, "Assinatura do manifesto inválida"},
           Case{"version.json.sig", change_letter, "Assinatura do manifesto inválida"},
       }) {
    const std::string original = read_file(served / c.file);
    write_file(served / c.file, c.tamper(original));
    auto result = cli(player, "apply_updates");
    EXPECT_EQ(result.exit_code, 1) << c.file;
    EXPECT_EQ(final_line(result), error_line(c.error)) << c.file;
    EXPECT_EQ(read_tree(player), installed) << c.file;
    // verify finds the same fault.
    EXPECT_EQ(run_admin({"verify", served.string(), "--public-key", public_key}).exit_code, 1)
        << c.file;
    // Restoring the original keeps each case to its own single fault, and leaves a good set for
    // the missing-signature check below.
    write_file(served / c.file, original);
  }

  // A manifest without its signature: refused by a keyed patcher, used by an unkeyed one.
  fs::remove(served / "version.json.sig");
  // A keyed build gives the same message for a missing signature as for a bad one.
  EXPECT_EQ(final_line(cli(player, "apply_updates")),
            error_line("Assinatura do manifesto inválida"));
  EXPECT_EQ(read_tree(player), installed);
  // Passing false runs the unkeyed build, which applies all three patches from the unsigned
  // manifest.
  EXPECT_EQ(final_line(cli(player, "apply_updates", false)), kOk);
  EXPECT_EQ(read_file(player / "version.txt"), "3");
}

TEST_F(AdminRoundTrip, ClientArchiveIsCheckedOnlyByKeyedBuilds) {
  publish_set();
  const std::string original = read_file(served / "Vandel.zip");
  std::string tampered = original;
  // The same middle-byte flip as above, applied to the client archive.
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
  write_file(served / "Vandel.zip", tampered);

  const auto player = dir / "player";
  fs::create_directories(player);
  auto result = cli(player, "install_client");
  EXPECT_EQ(final_line(result), error_line("Cliente corrompido (verificação falhou)"));
  EXPECT_FALSE(fs::exists(player / "Vandel.zip.tmp"));  // the next run starts afresh
  // The refused install leaves the player folder completely empty.
  EXPECT_TRUE(read_tree(player).empty());

  // An unkeyed build never reads the manifest to install.
  write_file(served / "Vandel.zip", original);
  // Counting requests first means only the unkeyed install's requests are checked; each of them
  // must be for the archive, never the manifest.
  const auto before = server.requests().size();
  EXPECT_EQ(final_line(cli(player, "install_client", false)), kOk);
  const auto requests = server.requests();
  for (auto i = before; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].target, "/Vandel.zip");
  }
}

TEST_F(AdminRoundTrip, KeyFileIsTheOwnersAloneAndNeverReplaced) {
  // The permissions must be exactly owner read and write, with nothing for group or others.
  EXPECT_EQ(fs::status(key_file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const std::string key = read_file(key_file);
  auto again = run_admin({"keygen", "--out", key_file.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "vandel-admin: cannot create " + key_file.string() +
                           ": it exists already, and a key file is never replaced\n");
  // The refusal prints only to stderr, and the existing key file keeps its bytes.
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(read_file(key_file), key);
}

TEST_F(AdminRoundTrip, MakePatchRefusesWhatWouldHurtPlayers) {
  publish_set();
  const auto v2 = (dir / "v2").string();
  const auto v3 = (dir / "v3").string();
  const auto manifest = read_file(served / "version.json");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const auto& c : {
           // Players at level 3 would never receive a patch numbered 3 or below.
           Case{{"--id", "3"}, "must be above every id"},
           Case{{"--id", "4", "--file", "patch-1.zip"}, "never rewritten"},
           Case{{"--id", "4", "--file", "../x.zip"}, "plain file name"},
       }) {
    // The common arguments come first, and each case appends its own; every case must exit with 1
    // and name its reason on stderr.
    std::vector<std::string> args{"make-patch",   v2, v3, "--description", "x", "--server",
                                  served.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = run_admin(args);
    EXPECT_EQ(result.exit_code, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Comparing a folder with itself gives no changes, so make-patch refuses with exit 1.
  EXPECT_EQ(run_admin({"make-patch", v3, v3, "--id", "4", "--description", "x", "--server",
                       served.string()})
                .exit_code,
            1);  // nothing changed
  // None of the refusals wrote to the served folder: the manifest is unchanged byte for byte.
  EXPECT_EQ(read_file(served / "version.json"), manifest);

  // A deleted file is a warning: the patch still carries what changed.
  fs::remove(dir / "v3" / "System/itemInfo.lub");
  // The new file gives the patch real content, so the deleted file becomes only a warning on
  // stderr and the run exits 0.
  write_file(dir / "v3" / "new.txt", "n");
  auto result = run_admin(
      {"make-patch", v2, v3, "--id", "4", "--description", "x", "--server", served.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("System/itemInfo.lub"), std::string::npos);
  // Unsigned this time: the old signature is now stale, and it says so.
  EXPECT_NE(result.err.find("run vandel-admin sign"), std::string::npos);
}

}  // namespace
}  // namespace vandel::test
