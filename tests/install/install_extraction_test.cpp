// install_client's extraction phase end to end: the archive is already complete on disk, so
// the server answers 416 and the run goes straight to extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../platform/zip/zip_writer.hpp"
#include "install_fixture.hpp"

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
                            {.name = "top/DATA.ini", .data = "ini"}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  using std::filesystem::perms;
  auto executable = [](const std::filesystem::path& path) {
    return (std::filesystem::status(path).permissions() & perms::owner_exec) != perms::none;
  };
  EXPECT_TRUE(executable(client / "Vandel.exe"));
  EXPECT_FALSE(executable(client / "data.grf"));
  EXPECT_FALSE(executable(client / "DATA.ini"));
}

TEST_F(InstallExtraction, SmallArchives) {
  auto run = extract({});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(run.events, extraction_events(0));
  EXPECT_EQ(read_file(client / "version.txt"), "0");
  EXPECT_FALSE(std::filesystem::exists(partial()));

  run = extract({{.name = "readme.txt", .data = "whole name"}});
  EXPECT_EQ(run.events, extraction_events(1));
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
  EXPECT_EQ(run.events, extraction_events(4));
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
                            {.name = "top/ok", .data = "fine"}});
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Extraindo arquivos...", 86},
                                               {"Extraindo... (7/7)", 97},
                                               {"Cliente instalado!", 100}}));
  EXPECT_EQ(read_file(client / "ok"), "fine");
  EXPECT_FALSE(std::filesystem::exists(dir / "outer" / "escaped"));
  EXPECT_FALSE(std::filesystem::exists(dir / "escaped"));
  std::vector<std::string> left;
  for (const auto& item : std::filesystem::directory_iterator(client)) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ok", "version.txt"}));
}

TEST_F(InstallExtraction, NotAZipStaysInPlace) {
  write_file(partial(), "this is no archive at all");
  server.route("/Vandel.zip", Reply{.body = read_file(partial()), .honor_range = true});
  const auto run = install();
  EXPECT_EQ(last_range(), "bytes=25-");
  EXPECT_EQ(run.events,
            (std::vector<Progress>{{"Conectando...", 0}, {"Extraindo arquivos...", 86}}));
  EXPECT_EQ(run.final_line,
            R"({"error":"Zip inválido: invalid Zip archive: Could not find EOCD"})");
  EXPECT_EQ(read_file(partial()), "this is no archive at all");
  EXPECT_FALSE(std::filesystem::exists(client / "version.txt"));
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
  EXPECT_TRUE(std::filesystem::exists(partial()));
  EXPECT_EQ(read_file(client / "version.txt"), "7");
}

TEST_F(InstallExtraction, ChecksumMismatchAfterTheBytesAreWritten) {
  const auto run = extract({{.name = "top/bad", .data = "damaged content", .crc = 0x12345678u}});
  EXPECT_EQ(run.final_line, R"({"error":"Invalid checksum"})");
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Extraindo arquivos...", 86}}));
  EXPECT_EQ(read_file(client / "bad"), "damaged content");
  EXPECT_TRUE(std::filesystem::exists(partial()));
}

TEST_F(InstallExtraction, FileThatCannotBeCreatedFailsWithTheSystemText) {
  std::filesystem::create_directories(client / "taken");
  const auto run = extract({{.name = "top/taken", .data = "file over a folder"}});
  EXPECT_EQ(run.final_line, R"x({"error":"Is a directory (os error 21)"})x");
  EXPECT_TRUE(std::filesystem::exists(partial()));
}

}  // namespace
}  // namespace vandel::test
