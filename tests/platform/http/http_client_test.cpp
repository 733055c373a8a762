/*
 * Tests for the HTTP client. Each test starts a local HTTPS test server and routes paths to
 * scripted replies. It then drives the client through get, which returns the head and the whole
 * body, or through stream, which calls a head handler once and then a body handler for each piece;
 * either handler can return false to stop. The server records the requests it saw, so tests check
 * both what the client returned and what it sent. Error texts are compared exactly, so each kind
 * of failure maps to one of a few fixed messages, with the URL added where one applies. The
 * Content-Range parser and the reason-phrase lookup are tested last.
 */
#include "platform/http/http_client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <filesystem>
#include <future>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "https_server.hpp"
#include "temp_dir.hpp"

namespace vandel::http {
namespace {

using test::HttpsServer;
using test::RefusedPort;
using test::Reply;
using test::unresolvable_host;

// Builds a client that trusts the given server's CA on top of any other options the caller passes,
// so TLS to the test server can succeed.
Client client_for(const HttpsServer& server, ClientOptions options = {}) {
  options.extra_ca_pem = server.ca_pem();
  auto client = Client::make(options);
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

// Repeats the alphabet so that a lost, duplicated or reordered byte shows up as a mismatch; for
// example, body_of(28) is the 26 letters followed by "ab".
std::string body_of(std::size_t size) {
  std::string body;
  for (std::size_t i = 0; i < size; ++i) body += static_cast<char>('a' + i % 26);
  return body;
}

TEST(HttpClient, GetsWholeBodyWithHead) {
  HttpsServer server;
  server.route("/file", Reply{.status = 404, .reason = "Nope", .body = "missing"});
  auto response = client_for(server).get({server.base_url() + "/file"});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->head.status, 404);
  EXPECT_EQ(response->head.reason, "Not Found");  // canonical, not the server's text
  // The length comes from the 7-byte body "missing", while the status and body pass through
  // unchanged.
  EXPECT_EQ(response->head.content_length, 7u);
  EXPECT_EQ(response->body, "missing");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/file");
  // A request given no extra headers carries no Range header.
  EXPECT_FALSE(requests[0].header("Range"));
}

TEST(HttpClient, SendsTheSerialisedUrlAndTheExtraHeader) {
  HttpsServer server;
  // The route is the form the client should send after normalising. "\a\..\b/./c d?x='" becomes
  // "/b/c%20d?x=%27": the backslashes read as slashes, "a/.." and "./" are dropped, and the space
  // and the quote are percent-encoded.
  server.route("/b/c%20d?x=%27", Reply{.body = "ok"});
  // Backslashes, dot segments and a space are normalised before the request goes out.
  auto response = client_for(server).get(
      {server.base_url() + "\\a\\..\\b/./c d?x='", {"Range: bytes=17-", "If-Range: \"v1\""}});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "ok");
  // Each extra header line reaches the server with its value unchanged, including the quotes
  // around the If-Range validator.
  EXPECT_EQ(server.requests().at(0).header("range"), "bytes=17-");
  EXPECT_EQ(server.requests().at(0).header("if-range"), "\"v1\"");
}

TEST(HttpClient, BodyWithoutContentLengthEndsAtClose) {
  HttpsServer server;
  // With no Content-Length the body has no declared end, so the client must read until the server
  // closes; here it arrives in 7000-byte chunks.
  server.route("/",
               Reply{.body = body_of(100000), .send_content_length = false, .chunk_size = 7000});
  // Starts at 1, not nullopt, so the final check proves that the head handler ran and saw no
  // length.
  std::optional<std::uint64_t> length = 1;
  std::string body;
  auto head = client_for(server).stream(
      {server.base_url() + "/"},
      [&](const ResponseHead& head) {
        length = head.content_length;
        return true;
      },
      [&](std::string_view chunk) {
        body.append(chunk);
        return true;
      });
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(length, std::nullopt);
  EXPECT_EQ(body, body_of(100000));
}

TEST(HttpClient, HeadArrivesBeforeAnyBodyByte) {
  HttpsServer server;
  std::promise<void> head_seen;
  // A shared_future, unlike a future, can be copied into the server's before_body callback.
  auto head_seen_future = head_seen.get_future().share();
  bool server_waited_for_head = false;
  Reply reply{
      .body = body_of(50000), .chunk_size = 4096, .chunk_delay = std::chrono::milliseconds(1)};
  // The server holds the body back until the client has reported the head.
  reply.before_body = [head_seen_future, &server_waited_for_head] {
    // This is true only if the head handler's set_value came within 5 seconds, that is, if the
    // client reported the head while the server had not yet sent any body byte.
    server_waited_for_head =
        head_seen_future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  };
  server.route("/", reply);
  std::vector<std::string> events;
  std::string body;
  auto head = client_for(server).stream(
      {server.base_url() + "/"},
      [&](const ResponseHead& head) {
        events.push_back("head " + std::to_string(head.status));
        head_seen.set_value();
        return true;
      },
      [&](std::string_view chunk) {
        // Consecutive chunks collapse into one "chunk" event, so the expected list checks only the
        // order: head first, then body.
        if (events.empty() || events.back() != "chunk") events.push_back("chunk");
        body.append(chunk);
        return true;
      });
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_TRUE(server_waited_for_head);
  EXPECT_EQ(events, (std::vector<std::string>{"head 200", "chunk"}));
  EXPECT_EQ(body, body_of(50000));
}

TEST(HttpClient, DropMidBodyDeliversWhatArrivedThenFails) {
  HttpsServer server;
  // 70000 bytes in 10000-byte chunks is seven whole chunks before the connection drops, well short
  // of the declared 200000.
  server.route("/", Reply{.body = body_of(200000), .drop_after = 70000, .chunk_size = 10000});
  std::string body;
  bool head_called = false;
  auto head = client_for(server).stream(
      {server.base_url() + "/"},
      [&](const ResponseHead& head) {
        head_called = true;
        EXPECT_EQ(head.content_length, 200000u);
        return true;
      },
      [&](std::string_view chunk) {
        body.append(chunk);
        return true;
      });
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(), "error decoding response body");
  EXPECT_TRUE(head_called);
  // Bytes delivered before the drop stay with the caller; the error is reported only after them.
  EXPECT_EQ(body, body_of(70000));
}

TEST(HttpClient, HandlersCanStopTheTransfer) {
  HttpsServer server;
  server.route("/", Reply{.body = body_of(1 << 20), .chunk_size = 1000});
  const auto client = client_for(server);
  int chunks = 0;
  // Returning false from the head handler ends the transfer with success and the head, before any
  // body byte is handed on.
  auto at_head = client.stream(
      {server.base_url() + "/"}, [](const ResponseHead&) { return false; },
      [&](std::string_view) { return ++chunks, true; });
  ASSERT_TRUE(at_head.ok()) << at_head.error();
  EXPECT_EQ(at_head->status, 200);
  EXPECT_EQ(chunks, 0);

  std::size_t received = 0;
  auto mid_body = client.stream(
      {server.base_url() + "/"}, [](const ResponseHead&) { return true; },
      [&](std::string_view chunk) {
        received += chunk.size();
        // Stopping at the first piece still returns ok; the received count lies strictly between
        // zero and the full 1 MiB.
        return false;
      });
  ASSERT_TRUE(mid_body.ok()) << mid_body.error();
  EXPECT_GT(received, 0u);
  EXPECT_LT(received, 1u << 20);
}

// The body comes in pieces far larger than the network's on a fast link, yet a slow link's
// bytes are not held back until a large piece fills.
TEST(HttpClient, BodyPiecesAreGatheredOnFastLinksAndHandedOnPromptlyOnSlowOnes) {
  struct Case {
    const char* name;
    Reply reply;
    std::size_t min_pieces, max_pieces;
  };
  // Fast case: 4 MiB in at most 64 pieces means an average piece of at least 64 KiB. Slow case:
  // five 1000-byte chunks sent 200 ms apart must arrive in two to five pieces, so the client does
  // not wait for the whole body.
  const std::vector<Case> cases{
      {"fast", Reply{.body = body_of(4 << 20)}, 1, 64},
      {"slow",
       Reply{.body = body_of(5000),
             .chunk_size = 1000,
             .chunk_delay = std::chrono::milliseconds(200)},
       2, 5},
  };
  for (const auto& c : cases) {
    HttpsServer server;
    server.route("/", c.reply);
    std::vector<std::size_t> pieces;
    auto head = client_for(server).stream(
        {server.base_url() + "/"}, [](const ResponseHead&) { return true; },
        [&](std::string_view piece) { return pieces.push_back(piece.size()), true; });
    ASSERT_TRUE(head.ok()) << c.name << ": " << head.error();
    // The piece sizes must add up to the whole body, so gathering pieces loses nothing.
    EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::size_t{0}), c.reply.body.size())
        << c.name;
    EXPECT_GE(pieces.size(), c.min_pieces) << c.name;
    EXPECT_LE(pieces.size(), c.max_pieces) << c.name;
  }
}

TEST(HttpClient, RangeAnswers) {
  HttpsServer server;
  // honor_range makes the server answer Range requests. "bytes=4-" on the 10-byte body gives 206
  // with bytes 4 to 9, which is six bytes.
  server.route("/f", Reply{.body = "0123456789", .honor_range = true});
  const auto client = client_for(server);
  auto partial = client.get({server.base_url() + "/f", {"Range: bytes=4-"}});
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial->head.status, 206);
  EXPECT_EQ(partial->head.reason, "Partial Content");
  EXPECT_EQ(partial->head.content_length, 6u);
  EXPECT_EQ(partial->body, "456789");
  // Starting at 10 on a 10-byte body is past the last byte, so the server answers 416; get still
  // returns ok, because a status is not an error.
  auto beyond = client.get({server.base_url() + "/f", {"Range: bytes=10-"}});
  ASSERT_TRUE(beyond.ok()) << beyond.error();
  EXPECT_EQ(beyond->head.status, 416);
  EXPECT_EQ(beyond->head.reason, "Range Not Satisfiable");
}

TEST(HttpClient, FollowsRedirectsButNotLoops) {
  HttpsServer server;
  server.route("/old", Reply{.status = 302, .headers = {{"Location", "/new"}}, .body = "moved"});
  server.route("/new", Reply{.body = "here"});
  // A redirect to itself: the client gives up after a fixed number of hops and reports the URL it
  // started from.
  server.route("/loop", Reply{.status = 302, .headers = {{"Location", "/loop"}}});
  const auto client = client_for(server);
  auto moved = client.get({server.base_url() + "/old"});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->head.status, 200);
  EXPECT_EQ(moved->body, "here");

  auto loop = client.get({server.base_url() + "/loop"});
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error(), "error following redirect for url (" + server.base_url() + "/loop)");
  // The 2 counts /old and /new from the first get.
  EXPECT_EQ(server.requests().size(), 2u + 11u);  // the first and ten redirects

  // A 3xx without a Location is an answer like any other.
  server.route("/plain", Reply{.status = 301, .body = "stay"});
  auto plain = client.get({server.base_url() + "/plain"});
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->head.status, 301);
  EXPECT_EQ(plain->body, "stay");
}

TEST(HttpClient, SendingFailures) {
  HttpsServer server;
  HttpsServer other;  // its CA is not trusted by the client below
  // raw sends exactly these bytes: nothing at all for /empty, and a head cut off partway through a
  // header for /half-head.
  server.route("/empty", Reply{.raw = std::string()});
  server.route("/half-head", Reply{.raw = std::string("HTTP/1.1 200 OK\r\nContent-Le")});
  other.route("/", Reply{.body = "secret"});
  RefusedPort refused;
  const auto client = client_for(server);
  // Five different failures before a full head arrives (empty reply, cut-off head, untrusted
  // certificate, refused connection, unknown host) all give the same message, told apart only by
  // the URL.
  for (const std::string& url :
       {server.base_url() + "/empty", server.base_url() + "/half-head", other.base_url() + "/",
        refused.base_url() + "/x", "https://" + unresolvable_host() + "/"}) {
    auto response = client.get({url});
    ASSERT_FALSE(response.ok()) << url;
    EXPECT_EQ(response.error(), "error sending request for url (" + url + ")");
  }
  // Without extra certificates the system store alone does not know the test CA.
  auto plain = Client::make({});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->get({server.base_url() + "/empty"}).error(),
            "error sending request for url (" + server.base_url() + "/empty)");
}

TEST(HttpClient, BuilderErrors) {
  // A missing CA file makes make itself fail, not the first request.
  auto missing_ca = Client::make({.extra_ca_file = "/nonexistent/ca.pem"});
  ASSERT_FALSE(missing_ca.ok());
  EXPECT_EQ(missing_ca.error(), "builder error");
  auto client = Client::make({});
  ASSERT_TRUE(client.ok());
  for (const char* url :
       {"not a url", "https://exa mple.com/", "ftp://127.0.0.1/", "https://x:99999/"}) {
    auto response = client->get({url});
    ASSERT_FALSE(response.ok()) << url;
    EXPECT_EQ(response.error(), "builder error") << url;
  }
}

// The keep-alive options of this process's own socket connected to `port` (the client's
// end of a request in flight), as {SO_KEEPALIVE, TCP_KEEPIDLE, TCP_KEEPINTVL}.
std::optional<std::array<int, 3>> client_keepalive(std::uint16_t port) {
  // Walks this process's open descriptors, which only Linux exposes here. Anything that is not an
  // IPv4 socket whose peer is on `port` fails getpeername or the checks and is skipped.
  for (const auto& fd_entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Each entry of /proc/self/fd is named by its descriptor number.
    const int fd = std::stoi(fd_entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) {
      continue;
    }
    std::array<int, 3> values{};
    // One size value serves all three reads, because each option is an int.
    socklen_t size = sizeof(int);
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &values[0], &size);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &values[1], &size);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &values[2], &size);
    // The server's accepted socket has the client's port as its peer, not `port`, so only the
    // client's end matches.
    return values;
  }
  return std::nullopt;
}

// The install's settings: the CA from a file, and TCP keep-alive after 15 idle seconds
// on the connection itself (seen on the client's socket while the server answers).
TEST(HttpClient, TrustsCaFromFileAndSettingsForInstall) {
  HttpsServer server;
  test::TempDir dir;
  std::optional<std::array<int, 3>> seen;
  // before_body runs while the request is in flight, so the client's socket is still open for
  // inspection.
  server.route(
      "/", Reply{.body = "fine", .before_body = [&] { seen = client_keepalive(server.port()); }});
  auto client = Client::make({.connect_timeout = std::chrono::seconds(30),
                              .keepalive_idle = std::chrono::seconds(15),
                              .extra_ca_file = server.write_ca(dir / "ca.pem").string()});
  ASSERT_TRUE(client.ok());
  auto response = client->get({server.base_url() + "/"});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "fine");
  // Keep-alive is on, the idle time is 15 seconds, and the probe interval is also 15.
  EXPECT_EQ(seen, (std::array<int, 3>{1, 15, 15}));

  // Without the setting the connection keeps no keep-alive.
  auto plain = client_for(server).get({server.base_url() + "/"});
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ((*seen)[0], 0);
}

TEST(HttpClient, HeadCarriesTheValidatorsAndContentRange) {
  HttpsServer server;
  server.route("/f", Reply{.headers = {{"ETag", "\"abc\""},
                                       {"Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"}},
                           .body = "0123456789",
                           .honor_range = true});
  // A Range request makes the reply carry Content-Range; the 10-byte body read from 4 gives "bytes
  // 4-9/10".
  auto response = client_for(server).get({server.base_url() + "/f", {"Range: bytes=4-"}});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->head.etag, "\"abc\"");
  EXPECT_EQ(response->head.last_modified, "Tue, 15 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(response->head.content_range, "bytes 4-9/10");
}

TEST(HttpClient, RedirectFromHttpsToHttpIsRefused) {
  HttpsServer server;
  // Nothing listens for plain http there; the refusal comes before any connection.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/x";
  server.route("/down", Reply{.status = 302, .headers = {{"Location", plain}}});
  server.route("/hop", Reply{.status = 301, .headers = {{"Location", "/down"}}});
  const auto client = client_for(server);
  // /down redirects straight to plain http; /hop reaches it through one https redirect first.
  for (const std::string path : {"/down", "/hop"}) {
    auto response = client.get({server.base_url() + path});
    ASSERT_FALSE(response.ok()) << path;
    EXPECT_EQ(response.error(),
              "error following redirect for url (" + server.base_url() + path + ")");
  }
  // One request for /down and two for /hop (/hop, then /down); none reaches the http URL.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(HttpClient, PlainHttpUrlsStillFollowRedirects) {
  HttpsServer secure;
  HttpsServer plain(test::make_test_certificates(), 0, false);
  secure.route("/there", Reply{.body = "secure"});
  plain.route("/here", Reply{.body = "plain"});
  plain.route("/to-plain", Reply{.status = 302, .headers = {{"Location", "/here"}}});
  plain.route("/to-secure",
              Reply{.status = 302, .headers = {{"Location", secure.base_url() + "/there"}}});
  const auto client = client_for(secure);
  // Only a redirect that leaves https for http is refused. Starting from the plain server's URL,
  // both a redirect within it and one up to the https server are followed.
  for (const auto& [path, body] : {std::pair{"/to-plain", "plain"}, {"/to-secure", "secure"}}) {
    auto response = client.get({plain.base_url() + path});
    ASSERT_TRUE(response.ok()) << path << ": " << response.error();
    EXPECT_EQ(response->body, body);
  }
}

TEST(HttpClient, SilenceLongerThanTheStallLimitFails) {
  HttpsServer server;
  // hang_after stops sending after 30000 bytes but keeps the connection open; hang sends nothing
  // at all.
  server.route("/mid-body", Reply{.body = body_of(100000), .hang_after = 30000});
  server.route("/before-head", Reply{.hang = true});
  // With a one-second stall limit, any silence longer than a second fails the transfer.
  const auto client = client_for(server, {.stall_limit = std::chrono::seconds(1)});

  std::string body;
  auto head = client.stream(
      {server.base_url() + "/mid-body"}, [](const ResponseHead&) { return true; },
      [&](std::string_view chunk) {
        body.append(chunk);
        return true;
      });
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(), "error decoding response body");
  // The 30000 bytes sent before the silence are delivered first.
  EXPECT_EQ(body, body_of(30000));

  auto silent = client.get({server.base_url() + "/before-head"});
  ASSERT_FALSE(silent.ok());
  // Silence before the head counts as a sending failure; silence after it counts as a body
  // failure.
  EXPECT_EQ(silent.error(),
            "error sending request for url (" + server.base_url() + "/before-head)");
}

TEST(HttpClient, BodyCapRefusesBeforeHoldingTooMuch) {
  HttpsServer server;
  server.route("/declared", Reply{.body = body_of(5000)});
  server.route("/undeclared", Reply{.body = body_of(5000), .send_content_length = false});
  server.route("/exact", Reply{.body = body_of(4096), .send_content_length = false});
  // A head that promises 1 GB and then sends a few bytes: a body cut short.
  server.route("/lying", Reply{.raw = std::string("HTTP/1.1 200 OK\r\n"
                                                  "Content-Length: 1000000000\r\n\r\nabc")});
  const auto client = client_for(server);
  for (const char* path : {"/declared", "/undeclared"}) {
    // The second argument caps the body at 4096 bytes. /declared announces 5000 bytes and
    // /undeclared sends them with no length; both fail with the body error.
    auto response = client.get({server.base_url() + path}, 4096);
    ASSERT_FALSE(response.ok()) << path;
    EXPECT_EQ(response.error(), "error decoding response body") << path;
  }
  // Exactly 4096 bytes is allowed, so the cap is inclusive.
  auto exact = client.get({server.base_url() + "/exact"}, 4096);
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->body, body_of(4096));
  // No cap here: the error comes from the connection ending after 3 of the declared bytes, not
  // from the size.
  auto lying = client.get({server.base_url() + "/lying"});
  ASSERT_FALSE(lying.ok());
  EXPECT_EQ(lying.error(), "error decoding response body");
}

TEST(HttpClient, ThrowingHandlersEndTheTransferCleanly) {
  HttpsServer server;
  server.route("/", Reply{.body = body_of(100000), .chunk_size = 1000});
  const auto client = client_for(server);
  // An exception thrown in either handler does not escape stream; it is reported as the body
  // error.
  const auto throw_bad_alloc = [] { throw std::bad_alloc(); };
  auto in_head = client.stream(
      {server.base_url() + "/"},
      [&](const ResponseHead&) -> bool {
        throw_bad_alloc();
        return true;
      },
      [](std::string_view) { return true; });
  ASSERT_FALSE(in_head.ok());
  EXPECT_EQ(in_head.error(), "error decoding response body");
  auto in_body = client.stream(
      {server.base_url() + "/"}, [](const ResponseHead&) { return true; },
      [](std::string_view) -> bool { throw std::runtime_error("disk on fire"); });
  ASSERT_FALSE(in_body.ok());
  EXPECT_EQ(in_body.error(), "error decoding response body");
}

TEST(HttpClient, ContentRanges) {
  struct Case {
    std::string text;
    std::optional<ContentRange> expected;
  };
  // Builds an expected value in which each bound may be unknown.
  const auto range = [](std::optional<std::uint64_t> first, std::optional<std::uint64_t> last,
                        std::optional<std::uint64_t> total) {
    return std::optional(ContentRange{first, last, total});
  };
  const std::vector<Case> cases = {
      {"bytes 0-9/10", range(0, 9, 10)},
      {"bytes 5-9/*", range(5, 9, std::nullopt)},
      {"bytes */123", range(std::nullopt, std::nullopt, 123)},
      {"bytes */*", std::nullopt},
      {"bytes 5-4/10", std::nullopt},
      {"bytes 5-10/10", std::nullopt},
      {"bytes -5/10", std::nullopt},
      {"bytes 5-/10", std::nullopt},
      {"bytes 5-9", std::nullopt},
      {"items 0-9/10", std::nullopt},
      {"bytes 0x1-9/10", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_content_range(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    // For rejected cases the has_value comparison is the whole check.
    if (!parsed) continue;
    EXPECT_EQ(parsed->first, c.expected->first) << c.text;
    EXPECT_EQ(parsed->last, c.expected->last) << c.text;
    EXPECT_EQ(parsed->total, c.expected->total) << c.text;
  }
}

TEST(HttpClient, CanonicalReasons) {
  EXPECT_EQ(canonical_reason(200), "OK");
  EXPECT_EQ(canonical_reason(404), "Not Found");
  EXPECT_EQ(canonical_reason(416), "Range Not Satisfiable");
  EXPECT_EQ(canonical_reason(500), "Internal Server Error");
  // Codes without a known phrase, such as 299 and 999, give nullopt rather than an empty string.
  EXPECT_EQ(canonical_reason(299), std::nullopt);
  EXPECT_EQ(canonical_reason(999), std::nullopt);
}

}  // namespace
}  // namespace vandel::http
