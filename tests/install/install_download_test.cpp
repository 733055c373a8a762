// install_client's download phase end to end: vandel-cli against the local HTTPS server.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install_fixture.hpp"
#include "run_process.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

class InstallDownload : public InstallFixture {
 protected:
  InstallDownload()
      : exe(pattern_bytes(200 * 1024, 1)),
        bitmap(pattern_bytes(100 * 1024, 2)),
        grf(pattern_bytes(1536 * 1024, 3)),
        archive(make_zip({{.name = "Vandel/"},
                          {.name = "Vandel/Vandel.exe", .data = exe},
                          {.name = "Vandel/data/x.bmp", .data = bitmap},
                          {.name = "Vandel/data.grf", .data = grf}})) {}

  // The archive in pieces, as a CDN would stream it, honouring Range.
  Reply archive_reply() const {
    return Reply{.body = archive, .honor_range = true, .chunk_size = 64 * 1024};
  }

  // The extraction events of `archive`: its top folder entry is skipped.
  static std::vector<Progress> extraction_tail() {
    return {{"Extraindo arquivos...", 86},
            {"Extraindo... (2/4)", 89},
            {"Extraindo... (3/4)", 92},
            {"Extraindo... (4/4)", 95},
            {"Cliente instalado!", 100}};
  }

  void expect_installed(const InstallRun& run) {
    EXPECT_EQ(run.final_line, R"({"ok":null})");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(client / "Vandel.exe"), exe);
    EXPECT_EQ(read_file(client / "data" / "x.bmp"), bitmap);
    EXPECT_EQ(read_file(client / "data.grf"), grf);
    EXPECT_FALSE(std::filesystem::exists(client / "Vandel"));
    EXPECT_EQ(read_file(client / "version.txt"), "0");
    EXPECT_FALSE(std::filesystem::exists(partial()));
  }

  // The download events of a run: everything between "Conectando..." and the extraction.
  static std::vector<Progress> download_events(const InstallRun& run) {
    std::vector<Progress> events;
    for (std::size_t i = 1; i < run.events.size(); ++i) {
      if (run.events[i].description == "Extraindo arquivos...") break;
      events.push_back(run.events[i]);
    }
    return events;
  }

  // Every download event carries `label`, percents never fall, and the last reaches 85.
  static void expect_download_events(const InstallRun& run, const std::string& label) {
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.front(), (Progress{"Conectando...", 0}));
    const auto events = download_events(run);
    ASSERT_GE(events.size(), 2u);
    std::uint32_t last = 0;
    for (const auto& event : events) {
      EXPECT_EQ(event.description.rfind(label + "... ", 0), 0u) << event.description;
      EXPECT_GE(event.percent, last);
      last = event.percent;
    }
    EXPECT_EQ(events.back(), (Progress{label + "... 2 / 2 MB", 85}));
    const std::vector<Progress> tail(run.events.end() - 5, run.events.end());
    EXPECT_EQ(tail, extraction_tail());
  }

  std::string exe, bitmap, grf, archive;
};

TEST_F(InstallDownload, FreshDownloadInstallsWithoutTopFolder) {
  server.route("/Vandel.zip", archive_reply());
  const auto run = install();
  expect_download_events(run, "Baixando");
  expect_installed(run);
  EXPECT_EQ(last_range(), "");
}

TEST_F(InstallDownload, ResumesFromThePartialFile) {
  const std::size_t offset = archive.size() * 2 / 3;
  write_file(partial(), archive.substr(0, offset));
  server.route("/Vandel.zip", archive_reply());
  const auto run = install();
  expect_download_events(run, "Retomando");
  const auto events = download_events(run);
  ASSERT_FALSE(events.empty());
  // Two thirds of the 85 the download counts for, plus at most the first piece the HTTP
  // layer hands over (up to 256 KiB: 12 points of this 1.8 MiB archive): the count starts
  // where the partial file ends.
  EXPECT_GE(events.front().percent, 56u);
  EXPECT_LE(events.front().percent, 69u);
  expect_installed(run);
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(offset) + "-");
  // No validator is known for a partial file from elsewhere: the Range alone goes out.
  EXPECT_EQ(server.requests().back().header("if-range"), std::nullopt);
}

TEST_F(InstallDownload, EmptyPartialFileSendsNoRange) {
  write_file(partial(), "");
  server.route("/Vandel.zip", archive_reply());
  const auto run = install();
  expect_download_events(run, "Baixando");
  expect_installed(run);
  EXPECT_EQ(last_range(), "");
}

TEST_F(InstallDownload, WholeAnswerToARangeRestartsTheFile) {
  write_file(partial(), "stale bytes of another archive");
  server.route("/Vandel.zip", Reply{.body = archive, .chunk_size = 64 * 1024});
  const auto run = install();
  EXPECT_EQ(last_range(), "bytes=30-");
  expect_download_events(run, "Baixando");
  expect_installed(run);
}

TEST_F(InstallDownload, RangeNotSatisfiableGoesStraightToExtraction) {
  write_file(partial(), archive);
  server.route("/Vandel.zip", archive_reply());
  auto run = install();
  std::vector<Progress> expected{{"Conectando...", 0}};
  for (const auto& event : extraction_tail()) expected.push_back(event);
  EXPECT_EQ(run.events, expected);
  expect_installed(run);
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(archive.size()) + "-");

  // Without a partial file there is nothing to extract.
  server.route("/Vandel.zip", Reply{.status = 416});
  run = install();
  EXPECT_EQ(run.events,
            (std::vector<Progress>{{"Conectando...", 0}, {"Extraindo arquivos...", 86}}));
  EXPECT_EQ(run.final_line,
            R"x({"error":"Erro ao abrir zip: No such file or directory (os error 2)"})x");
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(InstallDownload, NoContentLengthOnAWholeAnswerEmitsNoDownloadEvents) {
  server.route("/Vandel.zip",
               Reply{.body = archive, .send_content_length = false, .chunk_size = 64 * 1024});
  const auto run = install();
  std::vector<Progress> expected{{"Conectando...", 0}};
  for (const auto& event : extraction_tail()) expected.push_back(event);
  EXPECT_EQ(run.events, expected);
  expect_installed(run);
}

TEST_F(InstallDownload, NoContentLengthOnAResumeCountsPastEightyFive) {
  const std::size_t offset = archive.size() / 2;
  write_file(partial(), archive.substr(0, offset));
  server.route("/Vandel.zip", Reply{.status = 206,
                                    .body = archive.substr(offset),
                                    .send_content_length = false,
                                    .chunk_size = 64 * 1024});
  const auto run = install();
  const auto events = download_events(run);
  ASSERT_GE(events.size(), 2u);
  std::uint32_t last = 85;
  for (const auto& event : events) {
    EXPECT_EQ(event.description.rfind("Retomando... ", 0), 0u) << event.description;
    EXPECT_GT(event.percent, last);
    last = event.percent;
  }
  // All of the archive over half of it: 170 percent at the end.
  EXPECT_EQ(events.back().percent, 170u);
  expect_installed(run);
}

TEST_F(InstallDownload, DroppedConnectionKeepsEveryByteAndTheNextRunResumes) {
  const std::size_t cut = 777'777;
  server.route("/Vandel.zip", Reply{.body = archive, .drop_after = cut, .chunk_size = 50'000});
  auto run = install();
  EXPECT_EQ(run.final_line, R"({"error":"error decoding response body"})");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(read_file(partial()), archive.substr(0, cut));
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back().description.rfind("Baixando... ", 0), 0u);

  server.route("/Vandel.zip", archive_reply());
  run = install();
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(cut) + "-");
  expect_download_events(run, "Retomando");
  expect_installed(run);
}

TEST_F(InstallDownload, ResumeSendsTheValidatorOfTheAnswerThatStartedTheFile) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> if_range;  // nullopt: none kept, none sent
  };
  const std::string date = "Tue, 15 Dec 2026 10:00:00 GMT";
  const std::vector<Case> cases = {
      {"etag", {{"ETag", "\"v1\""}, {"Last-Modified", date}}, "\"v1\""},
      // A weak ETag never matches in If-Range; the date does.
      {"weak etag", {{"ETag", "W/\"v1\""}, {"Last-Modified", date}}, date},
      {"date only", {{"Last-Modified", date}}, date},
      {"none", {}, std::nullopt},
      // Header text that could smuggle a second header is not kept.
      {"unsafe", {{"ETag", "\"v1\"\x01"}}, std::nullopt},
  };
  const std::size_t cut = 600'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(client);
    std::filesystem::create_directories(client);
    server.route(
        "/Vandel.zip",
        Reply{.headers = c.headers, .body = archive, .drop_after = cut, .chunk_size = 50'000});
    auto run = install();
    EXPECT_EQ(run.final_line, R"({"error":"error decoding response body"})");
    EXPECT_EQ(read_file(partial()), archive.substr(0, cut));
    const auto validator = client / "Vandel.zip.tmp.validator";
    EXPECT_EQ(std::filesystem::exists(validator), c.if_range.has_value());
    if (c.if_range) {
      EXPECT_EQ(read_file(validator), *c.if_range);
    }

    Reply resumed = archive_reply();
    resumed.headers = c.headers;
    server.route("/Vandel.zip", resumed);
    run = install();
    EXPECT_EQ(last_range(), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(server.requests().back().header("if-range"), c.if_range);
    expect_download_events(run, "Retomando");
    expect_installed(run);
    EXPECT_FALSE(std::filesystem::exists(validator));  // it goes with the partial file
  }
}

TEST_F(InstallDownload, AnArchiveReplacedBetweenRunsRestartsFromZero) {
  const std::size_t cut = 600'000;
  server.route(
      "/Vandel.zip",
      Reply{.headers = {{"ETag", "\"old\""}},
            .body = make_zip({{.name = "Vandel/old.txt", .data = pattern_bytes(900'000, 9)}}),
            .drop_after = cut});
  auto run = install();
  EXPECT_EQ(run.final_line, R"({"error":"error decoding response body"})");

  // The new archive's server ignores the Range, since the If-Range names the old one.
  Reply replaced = archive_reply();
  replaced.headers = {{"ETag", "\"new\""}};
  server.route("/Vandel.zip", replaced);
  run = install();
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(cut) + "-");
  EXPECT_EQ(server.requests().back().header("if-range"), "\"old\"");
  expect_download_events(run, "Baixando");
  expect_installed(run);
  EXPECT_FALSE(std::filesystem::exists(client / "old.txt"));
}

// A partial file that the server's answer shows is no prefix of its archive is dropped and
// the download starts again from zero, once, in the same run.
TEST_F(InstallDownload, AnswersThatDisownThePartialFileRestartFromZero) {
  const std::string size = std::to_string(archive.size());
  struct Case {
    std::string name;
    std::string partial;
    Reply ranged;  // the answer to the request with a Range
  };
  const std::vector<Case> cases = {
      // Longer than the archive: the 416 names the archive's real length.
      {"overlong", archive + "planted tail", Reply{.body = archive, .honor_range = true}},
      {"416 without a length", archive, Reply{.status = 416}},
      {"416 naming another length", archive,
       Reply{.status = 416, .headers = {{"Content-Range", "bytes */999"}}}},
      // A 206 that starts anywhere but at the partial file's end would splice two places.
      {"206 from the start", archive.substr(0, 1000),
       Reply{.status = 206,
             .headers = {{"Content-Range",
                          "bytes 0-" + std::to_string(archive.size() - 1) + "/" + size}},
             .body = archive}},
      {"206 with an unreadable range", archive.substr(0, 1000),
       Reply{.status = 206, .headers = {{"Content-Range", "bytes */" + size}}, .body = archive}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(client);
    std::filesystem::create_directories(client);
    write_file(partial(), c.partial);
    const std::size_t before = server.requests().size();
    server.route("/Vandel.zip", [&](const RecordedRequest& request) {
      if (request.header("range")) return c.ranged;
      return Reply{.body = archive, .chunk_size = 64 * 1024};
    });
    const auto run = install();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].header("range"), "bytes=" + std::to_string(c.partial.size()) + "-");
    EXPECT_EQ(requests[before + 1].header("range"), std::nullopt);
    expect_download_events(run, "Baixando");
    expect_installed(run);
  }
}

TEST_F(InstallDownload, RestartHappensOnlyOnce) {
  // A server that answers every request, with or without a Range, with a 206 elsewhere.
  write_file(partial(), archive.substr(0, 1000));
  server.route("/Vandel.zip",
               Reply{.status = 206,
                     .headers = {{"Content-Range", "bytes 5-9/" + std::to_string(archive.size())}},
                     .body = "56789"});
  const auto run = install();
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Conectando...", 0}}));
  EXPECT_EQ(run.final_line, R"({"error":"Erro HTTP: 206 Partial Content"})");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(InstallDownload, FailuresLeaveThePartialFileAlone) {
  const std::string kept = archive.substr(0, 1000);
  struct Case {
    Reply reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Reply{.status = 404, .body = "<html>Not Found</html>"}, "Erro HTTP: 404 Not Found"},
      {Reply{.status = 500, .body = archive}, "Erro HTTP: 500 Internal Server Error"},
      {Reply{.status = 599, .reason = "Odd", .body = archive},
       "Erro HTTP: 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    write_file(partial(), kept);
    server.route("/Vandel.zip", c.reply);
    const auto run = install();
    EXPECT_EQ(run.events, (std::vector<Progress>{{"Conectando...", 0}}));
    EXPECT_EQ(run.final_line, "{\"error\":\"" + c.error + "\"}");
    EXPECT_EQ(read_file(partial()), kept);
  }

  // A connection that is refused.
  RefusedPort refused;
  const std::string closed_url = refused.base_url() + "/Vandel.zip";
  const auto run = install(closed_url);
  EXPECT_EQ(run.final_line, "{\"error\":\"error sending request for url (" + closed_url + ")\"}");
  EXPECT_EQ(read_file(partial()), kept);
}

TEST_F(InstallDownload, PartialFileThatCannotBeOpenedOrCreated) {
  // A partial file that is a running program cannot be opened for writing, even by root.
  std::filesystem::copy_file("/bin/sleep", partial());
  std::filesystem::permissions(partial(), std::filesystem::perms::owner_all);
  Child busy({partial().string(), "60"});
  server.route("/Vandel.zip", archive_reply());
  auto run = install();
  busy.kill();
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(std::filesystem::file_size(partial())) + "-");
  EXPECT_EQ(run.final_line,
            R"x({"error":"Erro ao abrir arquivo temp: Text file busy (os error 26)"})x");

  // A folder in its place that cannot be removed (it holds a file): no Range is sent and
  // creating the partial file fails.
  std::filesystem::remove(partial());
  std::filesystem::create_directory(partial());
  write_file(partial() / "inside", "x");
  run = install();
  EXPECT_EQ(run.final_line,
            R"x({"error":"Erro ao criar arquivo temp: Is a directory (os error 21)"})x");
  EXPECT_EQ(last_range(), "");
  EXPECT_TRUE(std::filesystem::is_directory(partial()));
}

TEST_F(InstallDownload, WriteFailureIsReported) {
  server.route("/Vandel.zip", archive_reply());
  const auto run = install_with_file_limit(2);
  EXPECT_EQ(run.final_line, R"x({"error":"Erro ao escrever: File too large (os error 27)"})x");
  EXPECT_EQ(last_range(), "");
  EXPECT_EQ(read_file(partial()), archive.substr(0, 1024));
}

// A write that fails in the middle of the body, not only at the last flush: the file
// size limit of the process (the shell's ulimit, in 512-byte blocks) stops the second 4 MiB
// flush part-way.
TEST_F(InstallDownload, WriteFailureMidStreamKeepsAnExactPrefix) {
  const std::string data = pattern_bytes(10 * 1024 * 1024, 21);
  const std::string big =
      make_zip({{.name = "Vandel/"}, {.name = "Vandel/data.grf", .data = data}});
  const std::size_t limit = 6 * 1024 * 1024;
  server.route("/Vandel.zip", Reply{.body = big, .honor_range = true, .chunk_size = 64 * 1024});

  std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "ulimit -f " + std::to_string(limit / 512) + " && trap '' XFSZ && exec \"$0\" \"$@\"",
      VANDEL_CLI_PATH};
  for (const auto& arg : cli_args(archive_url())) argv.push_back(arg);
  auto run = parse_install_output(run_process(argv));
  EXPECT_EQ(run.final_line, R"x({"error":"Erro ao escrever: File too large (os error 27)"})x");
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back().description.rfind("Baixando... ", 0), 0u);
  const std::string kept = read_file(partial());
  ASSERT_EQ(kept.size(), limit);
  EXPECT_TRUE(kept == big.substr(0, limit));

  run = install();
  EXPECT_EQ(last_range(), "bytes=" + std::to_string(limit) + "-");
  EXPECT_EQ(run.final_line, R"({"ok":null})");
  EXPECT_TRUE(read_file(client / "data.grf") == data);
  EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(InstallDownload, AnHttpsArchiveNeverContinuesOverHttp) {
  write_file(partial(), archive.substr(0, 1000));
  server.route("/Vandel.zip",
               Reply{.status = 302,
                     .headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) +
                                                  "/Vandel.zip"}}});
  const auto run = install();
  EXPECT_EQ(run.final_line,
            "{\"error\":\"error following redirect for url (" + archive_url() + ")\"}");
  EXPECT_EQ(read_file(partial()), archive.substr(0, 1000));
}

TEST_F(InstallDownload, BadClientSetupIsABuilderError) {
  server.route("/Vandel.zip", archive_reply());
  auto args = cli_args(archive_url());
  args[5] = (dir / "missing-ca.pem").string();
  const auto run = parse_install_output(run_cli(args));
  EXPECT_EQ(run.events, (std::vector<Progress>{{"Conectando...", 0}}));
  EXPECT_EQ(run.final_line, R"({"error":"builder error"})");
}

}  // namespace
}  // namespace vandel::test
