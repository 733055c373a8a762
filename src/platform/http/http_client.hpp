#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/http/http_errors.hpp"

namespace vandel::http {

struct ClientOptions {
  std::optional<std::chrono::milliseconds> connect_timeout;  // unset: libcurl's default
  std::optional<std::chrono::seconds> keepalive_idle;        // unset: no TCP keep-alive
  // A request fails once no byte has arrived for this long; the transfer as a whole has
  // no limit. The product always uses 60 s.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
  std::string extra_ca_file;  // PEM file trusted besides the system store ("" for none)
  std::string extra_ca_pem;   // PEM text trusted besides the system store ("" for none)
};

struct Request {
  std::string url;                   // parsed by WHATWG rules; sent as its serialisation
  std::vector<std::string> headers;  // extra header lines, e.g. "Range: bytes=10-"
};

// The final response head (after redirects), available before any body byte.
struct ResponseHead {
  int status = 0;
  std::optional<std::string> reason;            // canonical phrase for status; unset if unknown
  std::optional<std::uint64_t> content_length;  // unset when the head has none
  std::optional<std::string> content_range;     // header values as sent, trimmed
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
};

struct Response {
  ResponseHead head;
  std::string body;
};

// Return false to stop the transfer; stream() then ends successfully at once.
using HeadHandler = std::function<bool(const ResponseHead&)>;
// Called with each piece of body as it arrives, in order, before any error is reported.
using ChunkHandler = std::function<bool(std::string_view)>;

// Settings for GET requests; each request uses its own connection (one easy handle).
// TLS is always verified; redirects are followed (at most 10, never from https to http);
// proxies are never used.
//
// A whole body:
//   auto client = http::Client::make(options);
//   auto response = client->get({url});              // response->body, response->head
// A resumable download:
//   options.connect_timeout = std::chrono::seconds(30);
//   options.keepalive_idle = std::chrono::seconds(15);
//   auto client = http::Client::make(options);       // error: "builder error"
//   std::uint64_t received = 0;
//   auto head = client->stream({url, {"Range: bytes=" + std::to_string(offset) + "-"}},
//       [&](const http::ResponseHead& head) { /* decide by head.status; false stops */ return true;
//       },
//       [&](std::string_view chunk) { received += chunk.size(); /* write */ return true; });
//   // On failure, `received` still counts every byte handed over before it.
class Client {
 public:
  // Fails with "builder error" when the extra CA file cannot be read.
  static Result<Client> make(const ClientOptions& options);

  // Sends the GET, calls on_head once with the final head, then on_chunk for each body
  // piece. Ok when the body ended completely or a handler stopped the transfer; the
  // returned head is the one given to on_head. Bytes delivered to on_chunk before a
  // failure stay delivered, so the caller knows exactly how much it got. A handler that
  // throws ends the transfer with the failure text of the phase it was in.
  Result<ResponseHead> stream(const Request& request, const HeadHandler& on_head,
                              const ChunkHandler& on_chunk) const;

  // The whole body in memory, for any status. A body longer than max_body (by its
  // Content-Length or by what arrives) fails with "error decoding response body" before
  // more than max_body bytes are held; so does a body that memory cannot hold.
  Result<Response> get(const Request& request,
                       std::size_t max_body = std::numeric_limits<std::size_t>::max()) const;

 private:
  explicit Client(ClientOptions options, std::string ca_bundle)
      : options_(std::move(options)), ca_bundle_(std::move(ca_bundle)) {}

  ClientOptions options_;
  std::string ca_bundle_;  // the extras only; empty when there are none
};

// The IANA reason phrase for a status code ("Not Found" for 404), if it has one.
std::optional<std::string> canonical_reason(int status);

// "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" or "bytes */TOTAL".
struct ContentRange {
  std::optional<std::uint64_t> first;  // unset for "*" (an unsatisfied range)
  std::optional<std::uint64_t> last;
  std::optional<std::uint64_t> total;  // unset for "*" (length unknown)
};
std::optional<ContentRange> parse_content_range(std::string_view value);

}  // namespace vandel::http
