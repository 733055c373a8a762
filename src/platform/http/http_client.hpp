#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/config.hpp"
#include "common/result.hpp"

namespace vandel {

// Failure texts (the request's URL is our own serialisation of it):
//   "builder error"                          URL unparsable, or the client cannot be set up
//   "error sending request for url (URL)"    no response head arrived (resolve, connect, TLS,
//                                            connection lost before the head)
//   "error following redirect for url (URL)" a redirect could not be followed (more than 10)
//   "error decoding response body"           the head arrived but the body did not complete

struct HttpClientOptions {
  std::optional<std::chrono::milliseconds> connect_timeout;  // unset: libcurl's default
  std::optional<std::chrono::seconds> keepalive_idle;        // unset: no TCP keep-alive
  std::string extra_ca_file;  // PEM file trusted besides the system store ("" for none)
  std::string extra_ca_pem;   // PEM text trusted besides the system store ("" for none)
};

// Default settings plus the extra certificates the configuration names.
HttpClientOptions default_http_options(const Config& config);

struct HttpRequest {
  std::string url;                    // parsed by WHATWG rules; sent as its serialisation
  std::optional<std::string> header;  // one extra header line, e.g. "Range: bytes=10-"
};

// The final response head (after redirects), available before any body byte.
struct ResponseHead {
  int status = 0;
  std::optional<std::string> reason;            // canonical phrase for status; unset if unknown
  std::optional<std::uint64_t> content_length;  // unset when the head has none
};

struct HttpResponse {
  ResponseHead head;
  std::string body;
};

// Return false to stop the transfer; stream() then ends successfully at once.
using HeadHandler = std::function<bool(const ResponseHead&)>;
// Called with each piece of body as it arrives, in order, before any error is reported.
using ChunkHandler = std::function<bool(std::string_view)>;

// Settings for GET requests; each request uses its own connection (one easy handle).
// TLS is always verified; redirects are followed (at most 10); proxies are never used.
//
// A whole body with default settings:
//   auto client = HttpClient::make(default_http_options(config));
//   auto response = client->get({url});              // response->body, response->head
// A resumable download:
//   auto options = default_http_options(config);
//   options.connect_timeout = std::chrono::seconds(30);
//   options.keepalive_idle = std::chrono::seconds(15);
//   auto client = HttpClient::make(options);          // error: "builder error"
//   std::uint64_t received = 0;
//   auto head = client->stream({url, "Range: bytes=" + std::to_string(offset) + "-"},
//       [&](const ResponseHead& head) { /* decide by head.status; false stops */ return true; },
//       [&](std::string_view chunk) { received += chunk.size(); /* write */ return true; });
//   // On failure, `received` still counts every byte handed over before it.
class HttpClient {
 public:
  // Fails with "builder error" when the extra CA file cannot be read.
  static Result<HttpClient> make(const HttpClientOptions& options);

  // Sends the GET, calls on_head once with the final head, then on_chunk for each body
  // piece. Ok when the body ended completely or a handler stopped the transfer; the
  // returned head is the one given to on_head. Bytes delivered to on_chunk before a
  // failure stay delivered, so the caller knows exactly how much it got.
  Result<ResponseHead> stream(const HttpRequest& request, const HeadHandler& on_head,
                              const ChunkHandler& on_chunk) const;

  // The whole body in memory, for any status.
  Result<HttpResponse> get(const HttpRequest& request) const;

 private:
  explicit HttpClient(HttpClientOptions options, std::string ca_bundle)
      : options_(std::move(options)), ca_bundle_(std::move(ca_bundle)) {}

  HttpClientOptions options_;
  std::string ca_bundle_;  // system store plus extras; empty when there are no extras
};

// The IANA reason phrase for a status code ("Not Found" for 404), if it has one.
std::optional<std::string> canonical_reason(int status);

}  // namespace vandel
