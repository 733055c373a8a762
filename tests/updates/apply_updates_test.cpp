// apply_updates end to end: vandel-cli against the local HTTPS server, real archives,
// a real client folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "https_server.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/crypto/signature.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"
#include "tree_snapshot.hpp"
#include "zip_writer.hpp"

namespace vandel {
namespace {

namespace fs = std::filesystem;
using test::deflated;
using test::Reply;
using test::ZipEntrySpec;

// Method 0 entry holding data unchanged. With no data it is an empty file, or a directory entry
// when the name ends in a slash, as the tests below use it.
ZipEntrySpec stored(std::string name, std::string data = {}) {
  return {.name = std::move(name), .data = std::move(data)};
}

// Expected progress event line. description_json is spliced in raw, so it must already be a
// quoted, escaped JSON string: progress(7, "\"x\"", 16) gives
// {"event":"patch-progress","payload":{"patch_id":7,"description":"x","percent":16}}.
std::string progress(std::uint32_t id, const std::string& description_json, int percent) {
  return R"({"event":"patch-progress","payload":{"patch_id":)" + std::to_string(id) +
         R"(,"description":)" + description_json + R"(,"percent":)" + std::to_string(percent) +
         "}}";
}

// Where a successful run's full output is checked, it ends with this event and then kOk. The event
// carries patch id 0 at 100 percent, even when nothing was applied.
const std::string kDone = progress(0, "\"Atualizado!\"", 100);
const std::string kOk = R"({"ok":null})";

// text is not escaped, so this suits only messages without quotes or backslashes, as all the ones
// used below are.
std::string error_line(const std::string& text) {
  return "{\"error\":\"" + text + "\"}";
}

// Every file and folder below `root`, as relative generic paths.
std::set<std::string> tree(const fs::path& root) {
  // A set, so walk order does not matter; links to folders are listed but not entered, since the
  // iterator does not follow them.
  std::set<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    found.insert(item.path().lexically_relative(root).generic_string());
  }
  return found;
}

// Each test gets a fresh server and temporary folder. The client folder lives inside that folder,
// beside ca.pem and sometimes a decoy, so a test can check that nothing was written outside it.
class ApplyUpdates : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(client);
    // The CA file goes beside client, not in it, so it never shows up in tree(client).
    ca_file = server.write_ca(dir / "ca.pem").string();
  }

  // latest is always 0 here, yet the tests below see patches with higher ids applied: which
  // patches run is decided by their ids against version.txt.
  void manifest(const std::string& patches_json) {
    server.route("/patches/version.json",
                 Reply{.body = R"({"latest":0,"patches":)" + patches_json + "}"});
  }
  void patch(const std::string& file, const std::vector<ZipEntrySpec>& entries) {
    server.route("/patches/" + file, Reply{.body = test::make_zip(entries)});
  }
  // version.txt holds the level, the id of the last patch applied.
  void level(const std::string& text) { test::write_file(client / "version.txt", text); }
  std::string level() const { return test::read_file(client / "version.txt"); }

  // `options` go before the command (e.g. --public-key KEY).
  test::ProcessResult run(const std::string& command, std::vector<std::string> options = {}) {
    // --ca-file lets the CLI trust the test server's certificate; every run points at this
    // fixture's client folder and server.
    std::vector<std::string> args = {"--client-dir", client.string(),
                                     "--patch-url",  server.base_url() + "/patches",
                                     "--ca-file",    ca_file};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(command);
    return test::run_cli(args);
  }
  test::ProcessResult apply(std::vector<std::string> options = {}) {
    return run("apply_updates", std::move(options));
  }
  // Only the stdout lines are kept; the exit code is dropped.
  std::vector<std::string> apply_lines(std::vector<std::string> options = {}) {
    return test::lines_of(apply(std::move(options)).out);
  }

  // Requests after the manifest, in order.
  std::vector<std::string> patch_requests() const {
    std::vector<std::string> targets;
    // Only the manifest is filtered out, so requests for version.json.sig count here too.
    for (const auto& request : server.requests()) {
      if (request.target != "/patches/version.json") targets.push_back(request.target);
    }
    return targets;
  }

  test::HttpsServer server;
  test::TempDir dir;
  // Members initialize in declaration order, so dir must stay declared before client, which is
  // built from it.
  fs::path client = dir / "client";
  std::string ca_file;
};

// Each patch gives two events, download then apply. percent is the step index times 100 over twice
// the patch count, truncated: with 3 patches the six steps give 0, 16, 33, 50, 66 and 83.
// Descriptions come back re-escaped as JSON, quotes and backslashes included.
TEST_F(ApplyUpdates, ThreePatchesReportEachStepInOrder) {
  // Id 0 is never pending, even with no version.txt, so zero.zip is never requested and the
  // counters run from 1/3 to 3/3.
  manifest(R"([{"id":0,"file":"zero.zip","description":"never"},
      {"id":7,"file":"p7.zip","description":"Correção \"rápida\""},
      {"id":8,"file":"p8.zip","description":"Mapas novos"},
      {"id":9,"file":"p9.zip","description":"Ação\\final"}])");
  patch("p7.zip", {deflated("data/a.txt", std::string(100000, 'a'))});
  patch("p8.zip", {stored("data/b.txt", "bee")});
  // Patch 9 overwrites the file patch 7 wrote, so the later patch wins.
  patch("p9.zip", {deflated("data/a.txt", "second")});

  auto result = apply();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(test::lines_of(result.out),
            (std::vector<std::string>{
                progress(7, R"j("Baixando Correção \"rápida\" (1/3)")j", 0),
                progress(7, R"j("Aplicando Correção \"rápida\"...")j", 16),
                progress(8, R"j("Baixando Mapas novos (2/3)")j", 33),
                progress(8, R"j("Aplicando Mapas novos...")j", 50),
                progress(9, R"j("Baixando Ação\\final (3/3)")j", 66),
                progress(9, R"j("Aplicando Ação\\final...")j", 83),
                kDone,
                kOk,
            }));
  EXPECT_EQ(test::read_file(client / "data/a.txt"), "second");
  EXPECT_EQ(test::read_file(client / "data/b.txt"), "bee");
  // The level is written as the bare id, with no line end.
  EXPECT_EQ(level(), "9");
  EXPECT_EQ(patch_requests(),
            (std::vector<std::string>{"/patches/p7.zip", "/patches/p8.zip", "/patches/p9.zip"}));
}

TEST_F(ApplyUpdates, NothingPendingOnlyReportsDone) {
  // Every id at or below the level: version.txt keeps its own spelling, untouched.
  manifest(R"([{"id":3,"file":"p3.zip","description":"x"},
      {"id":0,"file":"p0.zip","description":"y"}])");
  // A leading space, leading zeros and a line end still read as level 3, so both entries count as
  // already applied.
  level(" 003\n");
  EXPECT_EQ(apply_lines(), (std::vector<std::string>{kDone, kOk}));
  EXPECT_EQ(level(), " 003\n");

  // No patches and no version.txt: it is not created.
  fs::remove(client / "version.txt");
  manifest("[]");
  EXPECT_EQ(apply_lines(), (std::vector<std::string>{kDone, kOk}));
  EXPECT_FALSE(fs::exists(client / "version.txt"));
  // With nothing pending, no patch file is fetched at all.
  EXPECT_TRUE(patch_requests().empty());
}

// Existing files are overwritten, and parent folders are created even for entries whose folders
// have no directory entry.
TEST_F(ApplyUpdates, WritesEntriesOverTheClientFolder) {
  manifest(R"([{"id":1,"file":"p1.zip","description":"files"},
      {"id":2,"file":"p2.zip","description":"nothing"}])");
  test::write_file(client / "empty.txt", "old content");
  test::write_file(client / "top/x", "old");
  patch("p1.zip", {
                      stored("data/sub/x", "nested"),  // no directory entries at all
                      stored("late/f", "file first"),
                      stored("late/"),  // its directory entry afterwards changes nothing
                      stored("empty.txt"),
                      stored("top/x", "whole name kept"),
                      stored("folder/only/"),
                  });
  patch("p2.zip", {});  // no entries: the level still advances

  EXPECT_EQ(apply().exit_code, 0);
  EXPECT_EQ(test::read_file(client / "data/sub/x"), "nested");
  EXPECT_EQ(test::read_file(client / "late/f"), "file first");
  EXPECT_TRUE(fs::exists(client / "empty.txt"));
  // An entry with no data truncates the old file to empty.
  EXPECT_EQ(fs::file_size(client / "empty.txt"), 0u);
  EXPECT_EQ(test::read_file(client / "top/x"), "whole name kept");
  EXPECT_TRUE(fs::is_directory(client / "folder/only"));
  // The exact tree proves nothing else was created. Vandel.lock, the lock file, stays in the
  // client folder after the run.
  EXPECT_EQ(tree(client), (std::set<std::string>{"data", "data/sub", "data/sub/x", "late", "late/f",
                                                 "empty.txt", "top", "top/x", "folder",
                                                 "folder/only", "version.txt", "Vandel.lock"}));
  EXPECT_EQ(level(), "2");
}

// Pending means an id above the level read at the start; patches apply in manifest order, and the
// level ends at the last id applied. From level 2 both 5 and 3 run, leaving level 3, so on the
// next run 5 is pending again while 3 is not.
TEST_F(ApplyUpdates, FollowsManifestOrderNotIds) {
  manifest(R"([{"id":5,"file":"p5.zip","description":"five"},
      {"id":3,"file":"p3.zip","description":"three"}])");
  patch("p5.zip", {stored("f", "from 5")});
  patch("p3.zip", {stored("f", "from 3")});
  level("2");

  EXPECT_EQ(apply_lines(), (std::vector<std::string>{
                               progress(5, R"j("Baixando five (1/2)")j", 0),
                               progress(5, R"j("Aplicando five...")j", 25),
                               progress(3, R"j("Baixando three (2/2)")j", 50),
                               progress(3, R"j("Aplicando three...")j", 75),
                               kDone,
                               kOk,
                           }));
  // Patch 3 ran last, so its content of f is the one that remains.
  EXPECT_EQ(test::read_file(client / "f"), "from 3");
  EXPECT_EQ(level(), "3");

  // Patch 5 is now pending again, and alone.
  EXPECT_EQ(apply_lines(), (std::vector<std::string>{
                               progress(5, R"j("Baixando five (1/1)")j", 0),
                               progress(5, R"j("Aplicando five...")j", 50),
                               kDone,
                               kOk,
                           }));
  EXPECT_EQ(level(), "5");
}

// Both entries are pending because pending is decided before any patch runs. Each one downloads
// the file anew, and the level stays 4.
TEST_F(ApplyUpdates, SameIdListedTwiceIsAppliedTwice) {
  manifest(R"([{"id":4,"file":"p4.zip","description":"a"},
      {"id":4,"file":"p4.zip","description":"b"}])");
  patch("p4.zip", {stored("f", "four")});
  EXPECT_EQ(apply().exit_code, 0);
  EXPECT_EQ(patch_requests(), (std::vector<std::string>{"/patches/p4.zip", "/patches/p4.zip"}));
  EXPECT_EQ(level(), "4");
}

TEST_F(ApplyUpdates, FileStartingWithSlashGivesDoubleSlash) {
  manifest(R"([{"id":1,"file":"/p1.zip","description":"a"}])");
  server.route("/patches//p1.zip", Reply{.body = test::make_zip({stored("f", "slash")})});
  EXPECT_EQ(apply().exit_code, 0);
  EXPECT_EQ(patch_requests(), (std::vector<std::string>{"/patches//p1.zip"}));
  EXPECT_EQ(test::read_file(client / "f"), "slash");
}

// Each bad name is skipped rather than failing the run: the run still ends with kOk, the level
// still advances, and only kept is written.
TEST_F(ApplyUpdates, NamesLeavingTheFolderAreSkipped) {
  manifest(R"([{"id":1,"file":"p1.zip","description":"a"}])");
  // An absolute name inside the test's own folder, so a faulty build shows here.
  const std::string absolute = (dir / "absolute").string();
  // Parent references, an absolute path, a leading backslash, a drive-style prefix and an embedded
  // NUL each mark a name to skip.
  patch("p1.zip", {
                      stored("../outside", "no"),
                      stored("data/../x", "no"),
                      stored(absolute, "no"),
                      stored("\\x", "no"),
                      stored("C:x", "no"),
                      stored("../escape/", ""),
                      stored(std::string("Vandel\0exe.txt", 14), "no"),
                      stored("kept", "yes"),
                  });
  EXPECT_EQ(apply_lines().back(), kOk);
  // Walking dir rather than client catches anything written beside the client folder, including at
  // the absolute path.
  EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"ca.pem", "client", "client/kept",
                                                     "client/version.txt", "client/Vandel.lock"}));
  EXPECT_EQ(level(), "1");
}

// A 404 HTML page fails to decode as a manifest. The result is exit code 1 and a single error
// line; the client folder keeps only what was there, plus Vandel.lock.
TEST_F(ApplyUpdates, FailingManifestChangesNothing) {
  level("2");
  test::write_file(client / "f", "before");
  server.route("/patches/version.json",
               Reply{.status = 404, .body = "<html><body>Not Found</body></html>"});
  auto result = apply();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(test::lines_of(result.out),
            (std::vector<std::string>{error_line("error decoding response body")}));
  EXPECT_EQ(tree(client), (std::set<std::string>{"Vandel.lock", "f", "version.txt"}));
  EXPECT_EQ(test::read_file(client / "f"), "before");
  EXPECT_EQ(level(), "2");
}

// A failure ends the run with no further event; patches before it stay applied and
// the level names the last one completed; later patches are never asked for.
TEST_F(ApplyUpdates, FailuresKeepEarlierPatches) {
  struct Case {
    std::string name;
    Reply reply;
    std::string error;
    std::vector<std::string> files_after;  // besides version.txt and p1's file
    bool arrived = true;                   // false: the download itself failed
  };
  // Kept across cases: it is the regular file that blocker/inner would need as a folder in the os
  // error case.
  test::write_file(client / "blocker", "a regular file");
  std::string bad_crc = "content";
  // Entries before a failing one stay written, as files_after shows, while the failing entry's own
  // file never appears.
  const std::vector<Case> cases = {
      {"not found page",
       Reply{.status = 404,
             .headers = {{"Content-Type", "text/html"}},
             .body = "<html><body>Not Found</body></html>"},
       "invalid Zip archive: Could not find EOCD",
       {}},
      {"crc mismatch",
       Reply{.body = test::make_zip(
                 {stored("written", "w"), ZipEntrySpec{.name = "bad", .data = bad_crc, .crc = 1}})},
       "Invalid checksum",
       {"written"}},  // a file is replaced only once its content checked out
      {"encrypted",
       Reply{.body = test::make_zip({stored("written", "w"),
                                     ZipEntrySpec{.name = "secret", .data = "x", .flags = 1}})},
       "unsupported Zip archive: Password required to decrypt file",
       {"written"}},
      {"unknown method",
       Reply{.body = test::make_zip({ZipEntrySpec{.name = "odd", .data = "x", .method = 1}})},
       "unsupported Zip archive: Compression method not supported",
       {}},
      // The parent of the output is a regular file: a genuine OS refusal, even as root.
      {"os error",
       Reply{.body = test::make_zip({stored("written", "w"), stored("blocker/inner", "x")})},
       "Not a directory (os error 20)",
       {"written"}},
      {"body cut short",
       Reply{.body = test::make_zip({stored("big", std::string(200000, 'b'))}), .drop_after = 1000},
       "error decoding response body",
       {},
       false},
      // A length no memory holds, announced but never sent: nothing is reserved for it.
      {"lying length",
       Reply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n" +
                    test::make_zip({stored("p2.txt", "two")})},
       "error decoding response body",
       {},
       false},
      // Patches run elevated: an https patch never continues over plain http.
      {"redirect to http",
       Reply{.status = 302,
             .headers = {{"Location",
                          "http://127.0.0.1:" + std::to_string(server.port()) + "/p2.zip"}}},
       "error following redirect for url (" + server.base_url() + "/patches/p2.zip)",
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files a case may leave are removed before the next case. blocker and Vandel.lock persist,
    // and the expected tree below lists both.
    for (const auto& name : {"written", "bad", "p1.txt", "version.txt"}) fs::remove(client / name);
    server.route("/patches/version.json", Reply{.body = R"({"latest":3,"patches":[
                     {"id":1,"file":"p1.zip","description":"one"},
                     {"id":2,"file":"p2.zip","description":"two"},
                     {"id":3,"file":"p3.zip","description":"three"}]})"});
    patch("p1.zip", {stored("p1.txt", "one")});
    server.route("/patches/p2.zip", c.reply);
    patch("p3.zip", {stored("p3.txt", "three")});

    auto result = apply();
    EXPECT_EQ(result.exit_code, 1);
    // With three patches the steps run 0, 16, 33 and 50 percent; a failed download stops before
    // patch 2's apply event.
    std::vector<std::string> expected_lines = {
        progress(1, R"j("Baixando one (1/3)")j", 0),
        progress(1, R"j("Aplicando one...")j", 16),
        progress(2, R"j("Baixando two (2/3)")j", 33),
    };
    if (c.arrived) expected_lines.push_back(progress(2, R"j("Aplicando two...")j", 50));
    expected_lines.push_back(error_line(c.error));
    EXPECT_EQ(test::lines_of(result.out), expected_lines);
    EXPECT_EQ(test::read_file(client / "p1.txt"), "one");
    // latest says 3, but the level names patch 1, the last one completed.
    EXPECT_EQ(level(), "1");
    std::set<std::string> expected = {"blocker", "p1.txt", "version.txt", "Vandel.lock"};
    expected.insert(c.files_after.begin(), c.files_after.end());
    // The exact tree shows nothing of patch 2 beyond files_after and nothing of patch 3.
    EXPECT_EQ(tree(client), expected);
    EXPECT_EQ(test::read_file(client / "blocker"), "a regular file");
  }
  const auto requests = patch_requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/patches/p3.zip"), 0);
}

// Links planted in the client folder, each pointing into a decoy folder beside it: nothing
// is ever written through one, and a file entry that would be fails the run.
TEST_F(ApplyUpdates, LinksInTheClientFolderAreNeverFollowed) {
  // The decoy sits beside client inside the test folder; snapshots of it prove that no write went
  // through a link.
  const fs::path decoy = dir / "decoy";
  struct Case {
    std::string name;
    std::string link;       // in the client folder
    std::string target;     // in the decoy folder
    std::string entry;      // the patch's one file entry
    std::string last_line;  // the run's final line
  };
  const std::string loop = error_line("Too many levels of symbolic links (os error 40)");
  // An empty target links to the decoy folder itself. Each file entry reached through a link ends
  // the run with the OS loop error.
  const std::vector<Case> cases = {
      {"symlinked folder", "linkdir", "", "linkdir/pwned.txt", loop},
      {"symlinked file", "linkfile.txt", "file.txt", "linkfile.txt", loop},
      {"symlinked folder deeper down", "data/inner", "", "data/inner/pwned.txt", loop},
      // A level that cannot be written is dropped, like any failed write of the level.
      {"symlinked version.txt", "version.txt", "level", "f", kOk},
  };
  manifest(R"([{"id":1,"file":"p1.zip","description":"one"}])");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes the planted links themselves, not their targets, so each case starts from
    // an empty client folder and a fresh decoy.
    fs::remove_all(client);
    fs::remove_all(decoy);
    test::write_file(decoy / "file.txt", "decoy file");
    test::write_file(decoy / "level", "0");
    // Creates data for the deeper case, so the link sits inside a real folder.
    fs::create_directories((client / c.link).parent_path());
    fs::create_symlink(decoy / c.target, client / c.link);
    const auto before = test::snapshot(decoy);
    patch("p1.zip", {stored(c.entry, "pwned")});

    const auto lines = apply_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(test::snapshot(decoy), before);
    // The link is left in place, not replaced by a file or folder.
    EXPECT_TRUE(fs::is_symlink(client / c.link));
  }
  // Left by the last case: with only version.txt linked, f is written normally and the run ends in
  // kOk.
  EXPECT_EQ(test::read_file(client / "f"), "pwned");
}

// Another patcher holds the folder: this run fails at once and asks for nothing.
TEST_F(ApplyUpdates, AnotherRunHoldsTheFolder) {
  manifest(R"([{"id":1,"file":"p1.zip","description":"one"}])");
  patch("p1.zip", {stored("f", "new")});
  level("0");
  // An exclusive flock on the lock file, held by this test process. O_CLOEXEC keeps the descriptor
  // out of the spawned CLI, so closing it below is what releases the lock.
  const int held = ::open((client / "Vandel.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The snapshot is taken after the lock file exists, so the refused run must leave even that file
  // unchanged.
  const auto before = test::snapshot(client);

  auto result = apply();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(test::lines_of(result.out),
            (std::vector<std::string>{
                error_line("Outra instância do patcher está atualizando esta pasta.")}));
  // Not even the manifest is fetched.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(test::snapshot(client), before);

  ::close(held);
  // Once the lock is released, the same setup applies patch 1.
  EXPECT_EQ(apply_lines().back(), kOk);
  EXPECT_EQ(level(), "1");
}

// Patch 7 carries a matching size and sha256 and applies. Patch 8 is downloaded, fails its check
// and ends the run before any of its entries is extracted.
TEST_F(ApplyUpdates, PatchFailingItsSizeOrDigestIsRefusedBeforeExtraction) {
  const std::string good = test::make_zip({stored("data/a.txt", "first")});
  const std::string bad = test::make_zip({stored("data/b.txt", "second")});
  // Returns a JSON fragment starting with a comma, spliced right after the description.
  const auto integrity = [](const std::string& size, const std::string& sha256) {
    return R"(,"size":)" + size + R"(,"sha256":")" + sha256 + "\"";
  };
  const std::string good_keys = integrity(std::to_string(good.size()), crypto::sha256_hex(good));
  struct Case {
    const char* what;
    std::string keys;
  };
  for (const auto& c : {
           // Size off by one with a correct digest, then a correct size with another file's
           // digest, then a digest alone, with no size key, that matches neither.
           Case{"size", integrity(std::to_string(bad.size() + 1), crypto::sha256_hex(bad))},
           Case{"digest", integrity(std::to_string(bad.size()), crypto::sha256_hex(good))},
           Case{"digest alone", R"(,"sha256":")" + crypto::sha256_hex(bad + "x") + "\""},
       }) {
    // Each case starts over from level 6, since the previous one left data/a.txt behind and level
    // 7.
    fs::remove_all(client);
    fs::create_directories(client);
    level("6");
    manifest(R"([{"id":7,"file":"p7.zip","description":"a")" + good_keys +
             R"(},{"id":8,"file":"p8.zip","description":"b")" + c.keys + "}]");
    server.route("/patches/p7.zip", Reply{.body = good});
    server.route("/patches/p8.zip", Reply{.body = bad});

    EXPECT_EQ(apply_lines(), (std::vector<std::string>{
                                 progress(7, R"j("Baixando a (1/2)")j", 0),
                                 progress(7, R"j("Aplicando a...")j", 25),
                                 progress(8, R"j("Baixando b (2/2)")j", 50),
                                 error_line("Patch corrompido: p8.zip (verificação falhou)")}))
        << c.what;
    EXPECT_EQ(test::read_file(client / "data/a.txt"), "first") << c.what;
    EXPECT_FALSE(fs::exists(client / "data/b.txt")) << c.what;
    // The level names patch 7, the last one that passed.
    EXPECT_EQ(level(), "7") << c.what;
  }
}

// Keyed runs: version.json.sig must sign the exact bytes served; nothing of a manifest
// that fails is used. Unkeyed runs never ask for the signature.
TEST_F(ApplyUpdates, KeyedRunsUseOnlyManifestsSignedByTheirKey) {
  // Two key pairs: key signs the real manifest; other signs the same bytes, and its signature must
  // be rejected.
  const auto key = crypto::generate_key_pair();
  const auto other = crypto::generate_key_pair();
  const std::string public_key = crypto::base64_encode(key.public_key);
  const std::string body = R"({"latest":1,"patches":[{"id":1,"file":"p1.zip","description":"x"}]})";
  patch("p1.zip", {stored("f", "patched")});
  server.route("/patches/version.json", Reply{.body = body});
  const std::string signature = crypto::sign_message(body, key.secret_key);
  std::string flipped = signature;
  // One bit of the raw signature is flipped before base64 encoding.
  flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
  std::string tampered = body;
  // Changes the first p of p1.zip in the served body, leaving the signature made over the original
  // bytes.
  tampered[tampered.find("p1.zip")] = 'q';

  struct Case {
    const char* what;
    std::optional<std::string> sig_file;  // nullopt: the server answers 404
    std::string served_body;
  };
  const std::string bad = error_line("Assinatura do manifesto inválida");
  for (const auto& c : {
           Case{"no signature", std::nullopt, body},
           Case{"one bit of the signature", crypto::base64_encode(flipped), body},
           Case{"one byte of the manifest", crypto::base64_encode(signature), tampered},
           Case{"another key", crypto::base64_encode(crypto::sign_message(body, other.secret_key)),
                body},
           Case{"not base64", "not a signature", body},
           Case{"empty", "", body},
       }) {
    // Each case replaces both routes; sig_file is served as is, so the text itself is what the CLI
    // reads.
    server.route("/patches/version.json", Reply{.body = c.served_body});
    server.route("/patches/version.json.sig",
                 c.sig_file ? Reply{.body = *c.sig_file} : Reply{.status = 404, .body = "nope"});
    level("0");
    // A keyed run whose manifest fails prints only the error line, with no progress events.
    EXPECT_EQ(apply_lines({"--public-key", public_key}), (std::vector<std::string>{bad})) << c.what;
    test::write_file(client / "data.grf", "");  // installed, so the check reads the manifest
    test::write_file(client / "DATA.ini", "");
    test::write_file(client / "Vandel.exe", "");
    // check_updates reads the manifest too and rejects it the same way.
    EXPECT_EQ(test::lines_of(run("check_updates", {"--public-key", public_key}).out),
              (std::vector<std::string>{bad}))
        << c.what;
    EXPECT_FALSE(fs::exists(client / "f")) << c.what;
    // No patch was applied, and version.txt keeps the 0 written above.
    EXPECT_EQ(level(), "0") << c.what;
  }

  // The signature file as an editor saves it (a line end) is the same signature.
  server.route("/patches/version.json", Reply{.body = body});
  server.route("/patches/version.json.sig", Reply{.body = crypto::base64_encode(signature) + "\n"});
  // With the trailing line end, the signature is accepted and the patch applies.
  EXPECT_EQ(apply({"--public-key", public_key}).exit_code, 0);
  EXPECT_EQ(test::read_file(client / "f"), "patched");
  EXPECT_EQ(level(), "1");

  // Unkeyed: a manifest without signature is read as ever, and no .sig is requested.
  server.route("/patches/version.json.sig", Reply{.status = 404, .body = "nope"});
  // Requests are counted from here, so only the unkeyed run's requests are checked.
  const auto before = server.requests().size();
  level("0");
  EXPECT_EQ(apply().exit_code, 0);
  EXPECT_EQ(level(), "1");
  for (std::size_t i = before; i < server.requests().size(); ++i) {
    EXPECT_NE(server.requests()[i].target, "/patches/version.json.sig");
  }
}

TEST(CliPublicKey, MalformedKeyIsAUsageError) {
  // Each key is rejected with exit code 2 and nothing on stdout, even though no client folder or
  // patch URL is passed.
  for (const char* key : {"", "abc", "AAAA"}) {
    auto result = test::run_cli({"--public-key", key, "check_updates"});
    EXPECT_EQ(result.exit_code, 2) << key;
    EXPECT_EQ(result.out, "") << key;
  }
}

}  // namespace
}  // namespace vandel
