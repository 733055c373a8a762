#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_certificates.hpp"

namespace vandel::test {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(const std::string& name) const;
};

// One scripted answer. Every answer closes its connection afterwards.
struct Reply {
  int status = 200;
  std::string reason;  // empty: a stock phrase for the status
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool send_content_length = true;  // false: the closed connection ends the body
  // Serve "Range: bytes=N-" / "bytes=N-M" over body: 206 with Content-Range, or 416;
  // an If-Range that matches neither an "ETag" nor a "Last-Modified" of `headers` gets 200.
  bool honor_range = false;
  // Close abruptly (no TLS close_notify) after this many body bytes.
  std::optional<std::size_t> drop_after;
  // Fall silent after this many body bytes, holding the connection until the server stops.
  std::optional<std::size_t> hang_after;
  // Send the body in pieces of this size (0: at once), pausing between them.
  std::size_t chunk_size = 0;
  std::chrono::milliseconds chunk_delay{0};
  // Runs on the server thread after the head is sent and before any body byte.
  std::function<void()> before_body;
  // Bytes written as they stand in place of everything above (full control).
  std::optional<std::string> raw;
  // Send nothing and hold the connection until the server stops.
  bool hang = false;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// A loopback port this process binds and never listens on: connections to it are
// refused, and nothing else can take the port while the object lives.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://127.0.0.1:<port>"

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A host name the resolver refuses without sending a query (a label longer than 63
// characters), so it fails at once with or without a network.
std::string unresolvable_host();

// An HTTPS/1.1 server on 127.0.0.1 and a free port, with its own throwaway CA.
// Answers scripted routes (exact target match), then files of an optional folder
// (with Range support and an ETag), else 404.
class HttpsServer {
 public:
  HttpsServer();
  // A given CA and certificate, and a given port (0: a free one); tls false serves plain
  // http (for builds configured with http URLs).
  explicit HttpsServer(const TestCertificates& certificates, std::uint16_t port = 0,
                       bool tls = true);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://127.0.0.1:PORT" (or "http://")
  const std::string& ca_pem() const { return certificates_.ca_pem; }
  // Writes the CA certificate as PEM to the path and returns the path.
  std::filesystem::path write_ca(const std::filesystem::path& path) const;

  void route(const std::string& target, Reply reply);
  void route(const std::string& target, Handler handler);
  void serve_folder(const std::filesystem::path& root);

  std::vector<RecordedRequest> requests() const;

 private:
  void accept_loop();
  void serve_connection(int fd);
  Reply answer(const RecordedRequest& request);

  TestCertificates certificates_;
  bool tls_ = true;
  void* ssl_ctx_ = nullptr;  // SSL_CTX, kept out of this header
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, Handler> routes_;
  std::filesystem::path folder_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace vandel::test
