// check_updates end to end: vandel-cli against the local HTTPS server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "https_server.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel {
namespace {

using test::Reply;

// Every test gets a fresh HttpsServer, a fresh temporary directory and a client directory inside
// it. Members are initialised in declaration order, so `client` can read `dir.path()` because
// `dir` is built before it.
class CheckUpdates : public testing::Test {
 protected:
  void SetUp() override {
    // These three empty marker files make the directory count as an installed client.
    // WithoutClientNoRequestIsMade removes one of them and then expects needs_install to be true.
    for (const char* marker : {"Vandel.exe", "data.grf", "DATA.ini"}) {
      test::write_file(client / marker, "");
    }
    // The server's CA is written into the temp dir, and every check() passes it with --ca-file.
    // That is why the second HttpsServer in RequestFailures is rejected.
    ca_file = server.write_ca(dir / "ca.pem").string();
  }

  std::string manifest_url() const { return server.base_url() + "/patches/version.json"; }

  // Only the base URL is passed to the CLI. The expected error texts show that the CLI appends
  // "/version.json" to it.
  test::ProcessResult check(const std::string& base_url) {
    return test::run_cli({"--client-dir", client.string(), "--patch-url", base_url, "--ca-file",
                          ca_file, "check_updates"});
  }
  // The default base ends in /patches, matching the route that check_with and most tests install.
  test::ProcessResult check() { return check(server.base_url() + "/patches"); }

  // Serves the manifest body and answers what check_updates printed.
  std::string check_with(const std::string& manifest, const std::string& level) {
    server.route("/patches/version.json", Reply{.body = manifest});
    // An empty level means no version.txt exists at all. The fourth case in CountsPendingPatches
    // shows that this is reported as local 0.
    if (level.empty()) {
      std::filesystem::remove(client / "version.txt");
    } else {
      test::write_file(client / "version.txt", level);
    }
    return check().out;
  }

  test::HttpsServer server;
  test::TempDir dir;
  std::filesystem::path client = dir.path();
  std::string ca_file;
};

// Pending counts the entries whose id is above the local level, not above latest. With ids 5, 3
// and 9 and local 4, ids 5 and 9 count, giving 2. Local 5 gives 1, the 32-bit maximum gives 0, and
// no file (local 0) gives 3. Two entries with id 7 and latest 2 give 2, so duplicates count twice
// and latest caps nothing. Unknown keys and a size key are ignored.
TEST_F(CheckUpdates, CountsPendingPatches) {
  const std::string entries = R"([{"id":5,"file":"a","description":"a"},
      {"id":3,"file":"b","description":"b"},{"id":9,"file":"c","description":"c"}])";
  struct Case {
    std::string manifest;
    std::string level;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"latest":9,"patches":)" + entries + "}", "4",
       R"({"ok":{"latest":9,"local":4,"needs_install":false,"pending":2}})"},
      {R"({"latest":9,"patches":)" + entries + "}", "5",
       R"({"ok":{"latest":9,"local":5,"needs_install":false,"pending":1}})"},
      {R"({"latest":9,"patches":)" + entries + "}", "4294967295",
       R"({"ok":{"latest":9,"local":4294967295,"needs_install":false,"pending":0}})"},
      {R"({"latest":9,"patches":)" + entries + "}", "",
       R"({"ok":{"latest":9,"local":0,"needs_install":false,"pending":3}})"},
      {R"({"latest":2,"patches":[{"id":7,"file":"x","description":"x"},
          {"id":7,"file":"y","description":"y"}]})",
       "4", R"({"ok":{"latest":2,"local":4,"needs_install":false,"pending":2}})"},
      {R"({"extra":{"deep":[1]},"latest":3,"patches":[{"id":8,"file":"x","description":"x","size":1}]})",
       "4", R"({"ok":{"latest":3,"local":4,"needs_install":false,"pending":1}})"},
      {R"({"latest":0,"patches":[]})", "4",
       R"({"ok":{"latest":0,"local":4,"needs_install":false,"pending":0}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_with(c.manifest, c.level), c.expected + "\n")
        << c.manifest << " level " << c.level;
  }
  // Only the last request is inspected. The manifest must be fetched with GET at the joined path.
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().target, "/patches/version.json");
}

// Each body breaks one rule: latest as a string, a negative id, a fractional id, a missing
// description, a repeated key, trailing text, or two documents. All of them give the same message.
// The 404 HTML page also exits 1 with that decode error, not a status error.
TEST_F(CheckUpdates, InvalidManifestsFailToDecode) {
  const std::string error = "{\"error\":\"error decoding response body\"}\n";
  for (const std::string manifest : {
           R"({"latest":"9","patches":[]})",
           R"({"latest":9,"patches":[{"id":-1,"file":"a","description":"a"}]})",
           R"({"latest":9,"patches":[{"id":1.5,"file":"a","description":"a"}]})",
           R"({"latest":9,"patches":[{"id":1,"file":"a"}]})",
           R"({"latest":9,"latest":9,"patches":[]})",
           R"({"latest":9,"patches":[]} trailing)",
           R"({"latest":9,"patches":[]}{"latest":9,"patches":[]})",
       }) {
    EXPECT_EQ(check_with(manifest, "4"), error) << manifest;
  }
  server.route("/patches/version.json", Reply{.status = 404,
                                              .headers = {{"Content-Type", "text/html"}},
                                              .body = "<html><body>Not Found</body></html>"});
  auto not_found = check();
  EXPECT_EQ(not_found.exit_code, 1);
  EXPECT_EQ(not_found.out, error);
}

// A 500 reply with a valid manifest body still succeeds. The body is decoded whatever the status.
TEST_F(CheckUpdates, StatusCodeIsNotExamined) {
  server.route("/patches/version.json",
               Reply{.status = 500,
                     .body = R"({"latest":1,"patches":[{"id":1,"file":"a","description":"a"}]})"});
  EXPECT_EQ(check().out,
            "{\"ok\":{\"latest\":1,\"local\":0,\"needs_install\":false,\"pending\":1}}\n");
}

// The reply stops after ten bytes, leaving an unfinished object, which must fail like any other
// bad body.
TEST_F(CheckUpdates, BodyCutShortFailsToDecode) {
  server.route("/patches/version.json",
               Reply{.body = R"({"latest":1,"patches":[]}      )", .drop_after = 10});
  EXPECT_EQ(check().out, "{\"error\":\"error decoding response body\"}\n");
}

TEST_F(CheckUpdates, ManifestAbove16MiBIsRefused) {
  const std::string manifest = R"({"latest":3,"patches":[]})";
  const std::size_t cap = 16 * 1024 * 1024;
  // The manifest is padded with spaces to exactly 16 MiB (16,777,216 bytes). Trailing whitespace
  // is valid JSON, so this body still reads.
  const std::string at_cap = manifest + std::string(cap - manifest.size(), ' ');
  struct Case {
    Reply reply;
    std::string out;
  };
  const std::string ok =
      "{\"ok\":{\"latest\":3,\"local\":0,\"needs_install\":false,\"pending\":0}}\n";
  const std::string refused = "{\"error\":\"error decoding response body\"}\n";
  // One byte over the cap is refused, whether or not a Content-Length header announces the size up
  // front.
  const std::vector<Case> cases = {
      {Reply{.body = at_cap}, ok},
      {Reply{.body = at_cap + " "}, refused},
      {Reply{.body = at_cap + " ", .send_content_length = false}, refused},
  };
  for (const auto& c : cases) {
    server.route("/patches/version.json", c.reply);
    EXPECT_EQ(check().out, c.out) << c.reply.body.size() << " " << c.reply.send_content_length;
  }
}

// A connection failure and a server with an unknown CA both report "error sending request" with
// the resolved URL. A redirect loop and an https-to-http redirect report "error following
// redirect". A base that cannot be parsed, or an ftp scheme, reports "builder error" and exits 1.
TEST_F(CheckUpdates, RequestFailures) {
  test::RefusedPort refused;
  EXPECT_EQ(check(refused.base_url() + "/patches").out,
            "{\"error\":\"error sending request for url (" + refused.base_url() +
                "/patches/version.json)\"}\n");

  server.route("/loop/version.json",
               Reply{.status = 302, .headers = {{"Location", "/loop/version.json"}}});
  EXPECT_EQ(check(server.base_url() + "/loop").out,
            "{\"error\":\"error following redirect for url (" + server.base_url() +
                "/loop/version.json)\"}\n");

  // An https manifest never continues over plain http.
  server.route("/down/version.json",
               Reply{.status = 302,
                     .headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) +
                                                  "/v.json"}}});
  EXPECT_EQ(check(server.base_url() + "/down").out,
            "{\"error\":\"error following redirect for url (" + server.base_url() +
                "/down/version.json)\"}\n");

  test::HttpsServer untrusted;
  untrusted.route("/patches/version.json", Reply{.body = R"({"latest":1,"patches":[]})"});
  EXPECT_EQ(check(untrusted.base_url() + "/patches").out,
            "{\"error\":\"error sending request for url (" + untrusted.base_url() +
                "/patches/version.json)\"}\n");

  for (const std::string base : {"not a url", "https://exa mple.com", "ftp://127.0.0.1"}) {
    auto result = check(base);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "{\"error\":\"builder error\"}\n") << base;
  }
}

// The base and "/version.json" are joined as text and then parsed as a URL. The dot segments
// resolve, so "/a/../v" fetches /v/version.json, and error messages show the resolved path
// (/p/version.json).
TEST_F(CheckUpdates, ManifestUrlIsAPlainJoinThenParsed) {
  server.route("/v/version.json", Reply{.body = R"({"latest":7,"patches":[]})"});
  // The join gives ".../a/../v/version.json", which the URL rules resolve.
  auto result = check(server.base_url() + "/a/../v");
  EXPECT_EQ(result.out,
            "{\"ok\":{\"latest\":7,\"local\":0,\"needs_install\":false,\"pending\":0}}\n");
  test::RefusedPort refused;
  auto errors = check(refused.base_url() + "/a/../p");
  EXPECT_EQ(errors.out, "{\"error\":\"error sending request for url (" + refused.base_url() +
                            "/p/version.json)\"}\n");
}

TEST_F(CheckUpdates, WithoutClientNoRequestIsMade) {
  std::filesystem::remove(client / "data.grf");
  test::write_file(client / "version.txt", "8");
  EXPECT_EQ(check().out,
            "{\"ok\":{\"latest\":0,\"local\":0,\"needs_install\":true,\"pending\":0}}\n");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vandel
