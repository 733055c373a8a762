// install_client's extraction phase end to end: the archive is already complete on disk, so
// the server answers 416 and the run goes straight to extraction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_fixture.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

class InstallExtraction : public InstallFixture {
 protected:
  // Puts the archive in place as a complete partial file and runs install_client.
  InstallRun extract(const std::vector<ZipEntrySpec>& entries) {
    write_zip_file(partial(), entries);
    // The 416 names the file's own length, which is what makes it complete.
    server.route("/Vandel.zip", Reply{.body = read_file(partial()), .honor_range = true});
    auto run = install();
    if (!run.events.empty()) run.events.erase(run.events.begin());  // "Conectando..."
    return run;
  }
};

TEST_F(InstallExtraction, PercentsFollowTheEntryIndex) {
  const auto run = extract({{.name = "top/a", .data = "1"},
                            {.name = "top/b", .data = "22"},
                            {.name = "top/sub/", .data = ""},
                            {.name = "top/sub/c", .data = "333"}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Extraindo arquivos...", 86},
                                               {"Extraindo... (1/4)", 86},
                                               {"Extraindo... (2/4)", 89},
                                               {"Extraindo... (3/4)", 92},
                                               {"Extraindo... (4/4)", 95},
                                               {"Cliente instalado!", 100}}));
  EXPECT_EQ(read_file(client / "a"), "1");
  EXPECT_EQ(read_file(client / "b"), "22");
  EXPECT_EQ(read_file(client / "sub" / "c"), "333");
  EXPECT_EQ(read_file(client / "version.txt"), "0");
  EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(InstallExtraction, ExecutableMarkSurvivesSoTheGameCanStart) {
  const auto run = extract({{.name = "top/Vandel.exe", .data = "#!/bin/sh\n", .unix_mode = 0100755},
                            {.name = "top/data.grf", .data = "grf", .unix_mode = 0100644},
                            {.name = "top/DATA.ini", .data = "ini"},
                            {.name = "top/link", .data = "/bin/sh", .unix_mode = 0120777}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  using std::filesystem::perms;
  auto executable = [](const std::filesystem::path& path) {
    return (std::filesystem::status(path).permissions() & perms::owner_exec) != perms::none;
  };
  EXPECT_TRUE(executable(client / "Vandel.exe"));
  EXPECT_FALSE(executable(client / "data.grf"));
  EXPECT_FALSE(executable(client / "DATA.ini"));
  // A link entry becomes a plain file holding the link's text, never a program.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(client / "link")));
  EXPECT_EQ(read_file(client / "link"), "/bin/sh");
  EXPECT_FALSE(executable(client / "link"));
}

TEST_F(InstallExtraction, SmallArchives) {
  auto run = extract({});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(run.events,
            (std::vector<Progress>{{"Extraindo arquivos...", 86}, {"Cliente instalado!", 100}}));
  EXPECT_EQ(read_file(client / "version.txt"), "0");
  EXPECT_FALSE(std::filesystem::exists(partial()));

  run = extract({{.name = "readme.txt", .data = "whole name"}});
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Extraindo arquivos...", 86},
                                               {"Extraindo... (1/1)", 86},
                                               {"Cliente instalado!", 100}}));
  EXPECT_EQ(read_file(client / "readme.txt"), "whole name");
}

TEST_F(InstallExtraction, LaterEntryWinsAndFoldersAreMade) {
  write_file(client / "kept.txt", "not in the archive");
  write_file(client / "f", "old");
  const auto run = extract({{.name = "x/f", .data = "first"},
                            {.name = "y/f", .data = "second"},
                            {.name = "x/deep/er/file", .data = "nested"},
                            {.name = "x/empty/", .data = ""}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(run.events.size(), 6u);
  EXPECT_EQ(read_file(client / "f"), "second");
  EXPECT_EQ(read_file(client / "deep" / "er" / "file"), "nested");
  EXPECT_TRUE(std::filesystem::is_directory(client / "empty"));
  EXPECT_EQ(read_file(client / "kept.txt"), "not in the archive");
}

TEST_F(InstallExtraction, EscapingAndEmptyPathsAreSkippedSilently) {
  // Extract into a folder one level down so an escape would land where we can see it.
  client = dir / "outer" / "client";
  std::filesystem::create_directories(client);
  const auto run = extract({{.name = "top/"},
                            {.name = "top/../escaped", .data = "x"},
                            {.name = "top/C:/escaped", .data = "x"},
                            {.name = "top/C:escaped", .data = "x"},
                            {.name = "top//escaped", .data = "x"},
                            {.name = "top/a\\..\\..\\escaped", .data = "x"},
                            {.name = std::string("top/Vandel\0exe.txt", 18), .data = "x"},
                            {.name = "top/ok", .data = "fine"}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Extraindo arquivos...", 86},
                                               {"Extraindo... (8/8)", 97},
                                               {"Cliente instalado!", 100}}));
  EXPECT_EQ(read_file(client / "ok"), "fine");
  EXPECT_FALSE(std::filesystem::exists(dir / "outer" / "escaped"));
  EXPECT_FALSE(std::filesystem::exists(dir / "escaped"));
  EXPECT_EQ(names_in(client), (std::vector<std::string>{"Vandel.lock", "ok", "version.txt"}));
}

// A partial file whose own bytes are bad would be taken as complete again and again (the
// server answers 416), so it goes after the failure, whose text stays the reader's.
TEST_F(InstallExtraction, NotAZipIsDeletedSoTheNextRunStartsAfresh) {
  write_file(partial(), "this is no archive at all");
  server.route("/Vandel.zip", Reply{.body = read_file(partial()), .honor_range = true});
  auto run = install();
  EXPECT_EQ(last_range(), "bytes=25-");
  EXPECT_EQ(run.events,
            (std::vector<Progress>{{"Conectando...", 0}, {"Extraindo arquivos...", 86}}));
  EXPECT_EQ(run.final_line,
            R"({"error":"Zip inválido: invalid Zip archive: Could not find EOCD"})");
  EXPECT_FALSE(std::filesystem::exists(partial()));
  EXPECT_FALSE(std::filesystem::exists(client / "version.txt"));

  server.route("/Vandel.zip", Reply{.body = make_zip({{.name = "top/a", .data = "fixed"}})});
  run = install();
  EXPECT_EQ(last_range(), "");
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(read_file(client / "a"), "fixed");
}

TEST_F(InstallExtraction, EncryptedEntryStopsAfterTheEarlierOnes) {
  write_file(client / "version.txt", "7");
  const auto run = extract({{.name = "top/a", .data = "before"},
                            {.name = "top/secret", .data = "cipher", .flags = 1},
                            {.name = "top/c", .data = "after"}});
  EXPECT_EQ(run.final_line,
            R"({"error":"unsupported Zip archive: Password required to decrypt file"})");
  EXPECT_EQ(run.events,
            (std::vector<Progress>{{"Extraindo arquivos...", 86}, {"Extraindo... (1/3)", 86}}));
  EXPECT_EQ(read_file(client / "a"), "before");
  EXPECT_FALSE(std::filesystem::exists(client / "secret"));
  EXPECT_FALSE(std::filesystem::exists(client / "c"));
  EXPECT_FALSE(std::filesystem::exists(partial()));
  EXPECT_EQ(read_file(client / "version.txt"), "7");
}

// A file is replaced only once its content is whole and checked: a damaged entry leaves
// the old file as it was, and no temporary beside it.
TEST_F(InstallExtraction, ChecksumMismatchKeepsTheOldFile) {
  write_file(client / "bad", "old content");
  const auto run = extract({{.name = "top/bad", .data = "damaged content", .crc = 0x12345678u},
                            {.name = "top/new", .data = "never"}});
  EXPECT_EQ(run.final_line, R"({"error":"Invalid checksum"})");
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Extraindo arquivos...", 86}}));
  EXPECT_EQ(read_file(client / "bad"), "old content");
  EXPECT_EQ(names_in(client), (std::vector<std::string>{"Vandel.lock", "bad"}));
}

// Failures of the local disk keep the partial file, so the next run need not download it.
TEST_F(InstallExtraction, DiskFailuresKeepThePartialFileAndTheOldFile) {
  std::filesystem::create_directories(client / "taken");
  auto run = extract({{.name = "top/taken", .data = "file over a folder"}});
  EXPECT_EQ(run.final_line, R"x({"error":"Is a directory (os error 21)"})x");
  EXPECT_TRUE(std::filesystem::exists(partial()));

  // The archive is 1.5 KiB; its entry needs more room than the limit leaves.
  write_file(client / "big", "old big");
  write_zip_file(partial(), {{.name = "top/big", .data = std::string(4096, 'b')}});
  server.route("/Vandel.zip", Reply{.body = read_file(partial()), .honor_range = true});
  run = install_with_file_limit(6);
  EXPECT_EQ(run.final_line, R"x({"error":"File too large (os error 27)"})x");
  EXPECT_EQ(read_file(client / "big"), "old big");
  EXPECT_TRUE(std::filesystem::exists(partial()));
  EXPECT_EQ(names_in(client),
            (std::vector<std::string>{"Vandel.lock", "Vandel.zip.tmp", "big", "taken"}));
}

// The disk fails inside a file larger than the read-ahead buffer while many entries wait
// behind it: the disk's error is the one reported, and none of them is written.
TEST_F(InstallExtraction, DiskFailingInsideABigFileStopsEverythingAfterIt) {
  write_file(client / "big", "old big");
  std::vector<ZipEntrySpec> entries = {{.name = "top/a", .data = "1"},
                                       {.name = "top/big", .data = pattern_bytes(8 << 20, 1)}};
  for (int i = 0; i < 300; ++i) {
    entries.push_back({.name = "top/later/" + std::to_string(i), .data = "x"});
  }
  write_zip_file(partial(), entries);
  server.route("/Vandel.zip", Reply{.body = read_file(partial()), .honor_range = true});
  const auto run = install_with_file_limit(2048);  // 1 MiB
  EXPECT_EQ(run.final_line, R"x({"error":"File too large (os error 27)"})x");
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Conectando...", 0},
                                               {"Extraindo arquivos...", 86},
                                               {"Extraindo... (1/302)", 86}}));
  EXPECT_EQ(read_file(client / "big"), "old big");
  EXPECT_EQ(names_in(client),
            (std::vector<std::string>{"Vandel.lock", "Vandel.zip.tmp", "a", "big"}));
}

// What a killed run left under the temporary names goes when the next run writes into
// that folder; nothing else is touched.
TEST_F(InstallExtraction, TemporariesOfAKilledRunAreRemoved) {
  write_file(client / ".vandel-staged-0123456789abcdef", "half a file");
  write_file(client / "sub" / ".vandel-staged-feedfacecafebeef", "half another");
  write_file(client / "sub" / ".vandel-other", "not ours");
  write_file(client / "elsewhere" / ".vandel-staged-0000000000000000", "not written into");
  const auto run = extract({{.name = "top/a", .data = "1"}, {.name = "top/sub/b", .data = "2"}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(names_in(client),
            (std::vector<std::string>{"Vandel.lock", "a", "elsewhere", "sub", "version.txt"}));
  EXPECT_EQ(names_in(client / "sub"), (std::vector<std::string>{".vandel-other", "b"}));
  EXPECT_EQ(names_in(client / "elsewhere"),
            (std::vector<std::string>{".vandel-staged-0000000000000000"}));
}

}  // namespace
}  // namespace vandel::test
