#include "https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vandel::test {
namespace {

// ASCII-only lowercasing with no locale, used to compare header names without regard to case.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The reason phrase used when a Reply gives none; codes not listed get "Status".
std::string stock_reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Builds the server context from PEM text held in memory. SSL_CTX_use_certificate and
// SSL_CTX_use_PrivateKey take their own references, so the parsed certificate and key are freed
// right after loading.
SSL_CTX* make_ssl_ctx(const TestCertificates& certificates) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
  BIO* cert_bio = BIO_new_mem_buf(certificates.server_cert_pem.data(),
                                  static_cast<int>(certificates.server_cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(certificates.server_key_pem.data(),
                                 static_cast<int>(certificates.server_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  // The && chain skips loading when either parse failed; X509_free and EVP_PKEY_free do nothing on
  // null, so the frees below hold on both paths.
  const bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("loading the test certificate failed");
  }
  return ctx;
}

// One accepted connection, over TLS or (ssl == nullptr) plain.
struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;

  // Returns the byte count, 0 when the peer closed, or a negative value on error; callers treat
  // anything not positive as the end.
  int read_some(char* buffer, int size) {
    if (ssl) return SSL_read(ssl, buffer, size);
    return static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0));
  }
  int write_some(std::string_view data) {
    if (ssl) return SSL_write(ssl, data.data(), static_cast<int>(data.size()));
    // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE on the plain path.
    return static_cast<int>(::send(fd, data.data(), data.size(), MSG_NOSIGNAL));
  }
};

// Loops because a write may take only part of the data. It stops at the first failure, and bytes
// already sent stay sent.
bool write_all(Connection& connection, std::string_view data) {
  while (!data.empty()) {
    const int n = connection.write_some(data);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Parses "bytes=N-" or "bytes=N-M"; false for anything else.
bool parse_range(const std::string& value, std::uint64_t& first,
                 std::optional<std::uint64_t>& last) {
  // "bytes=100-" gives first 100 with last left unset, and "bytes=100-199" gives last 199.
  // "bytes=-5" is refused by the dash check, and a non-number makes stoull throw, which returns
  // false. last is only ever set, never cleared, so callers pass it in as nullopt.
  if (value.rfind("bytes=", 0) != 0) return false;
  const auto dash = value.find('-', 6);
  if (dash == std::string::npos || dash == 6) return false;
  try {
    first = std::stoull(value.substr(6, dash - 6));
    if (dash + 1 < value.size()) last = std::stoull(value.substr(dash + 1));
  } catch (...) {
    return false;
  }
  return true;
}

// The first value of a header among the reply's own, if any.
std::optional<std::string> reply_header(const Reply& reply, const std::string& name) {
  // The first header with that name wins, compared without case.
  for (const auto& [key, value] : reply.headers) {
    if (lower(key) == lower(name)) return value;
  }
  return std::nullopt;
}

// What a Range request over `size` bytes gets: the whole body, the bytes [first, last], or
// a 416. An If-Range that names neither the reply's strong ETag nor its Last-Modified
// makes the Range be ignored, as a server whose file has changed does.
struct RangeAnswer {
  enum Kind { kWhole, kPartial, kUnsatisfiable } kind = kWhole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// With no Range header, or one that does not parse, the whole body is sent.
RangeAnswer answer_range(const RecordedRequest& request, const Reply& reply, std::uint64_t size) {
  const auto range = request.header("range");
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
  if (!range || !parse_range(*range, first, last)) return {};
  if (const auto if_range = request.header("if-range")) {
    const auto etag = reply_header(reply, "etag");
    const auto modified = reply_header(reply, "last-modified");
    // An ETag beginning with W/ is weak and never matches. Otherwise If-Range must equal the ETag
    // or the Last-Modified value exactly. With no Last-Modified header, the optional comparison
    // below is nullopt against a value, so only the ETag can match.
    const bool strong_match = etag && etag->rfind("W/", 0) != 0 && *etag == *if_range;
    if (!strong_match && modified != if_range) return {};
  }
  // For a size-10 body, "bytes=10-" gives 416. An empty body turns every Range into a 416.
  if (first >= size) return {RangeAnswer::kUnsatisfiable};
  // The end is clamped to the last byte: for a size-10 body, "bytes=4-99" gives bytes 4 through 9.
  return {RangeAnswer::kPartial, first, last ? std::min(*last, size - 1) : size - 1};
}

// Turns the reply into a 206 or 416 by `answer`; `slice(first, length)` gives the bytes.
template <typename Slice>
void apply_range(Reply& reply, const RangeAnswer& answer, std::uint64_t size, Slice slice) {
  if (answer.kind == RangeAnswer::kUnsatisfiable) {
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    reply.body.clear();
  } else if (answer.kind == RangeAnswer::kPartial) {
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(answer.first) + "-" +
                                                    std::to_string(answer.last) + "/" +
                                                    std::to_string(size));
    // The range is inclusive, so bytes 4 through 9 are 9 - 4 + 1 = 6 bytes.
    reply.body = slice(answer.first, answer.last - answer.first + 1);
  }
}

// `length` bytes of the file from `offset`; nothing when they cannot be read.
std::optional<std::string> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                          std::uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(length, '\0');
  in.read(out.data(), static_cast<std::streamsize>(length));
  // Fewer bytes than asked, because the file shrank or the offset is past its end, counts as
  // unreadable.
  if (static_cast<std::uint64_t>(in.gcount()) != length) return std::nullopt;
  return out;
}

// A file of the served folder, with an ETag made from its time and size as common servers
// make it. Only the bytes the answer carries are read: a 416 reads nothing.
std::optional<Reply> file_reply(const std::filesystem::path& path, const RecordedRequest& request) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  std::ostringstream etag;
  // std::hex stays in effect, so the size is written in hex too, after the time's tick count.
  etag << '"' << std::hex << time.time_since_epoch().count() << '-' << size << '"';
  Reply reply;
  reply.headers.emplace_back("ETag", etag.str());
  // At this point reply holds only the ETag, so an If-Range can match nothing but this ETag.
  const auto range = answer_range(request, reply, size);
  bool readable = true;
  // Both the whole-body and the range paths read through slice, which notes any failure in
  // readable.
  const auto slice = [&](std::uint64_t first, std::uint64_t length) {
    auto part = read_file_part(path, first, length);
    readable = part.has_value();
    return part.value_or(std::string());
  };
  if (range.kind == RangeAnswer::kWhole) {
    reply.body = slice(0, size);
  } else {
    apply_range(reply, range, size, slice);
  }
  // An unreadable file yields nullopt, and answer() then sends its 404.
  if (!readable) return std::nullopt;
  return reply;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  const auto wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

HttpsServer::HttpsServer() : HttpsServer(make_test_certificates()) {}

HttpsServer::HttpsServer(const TestCertificates& certificates, std::uint16_t port, bool tls)
    : certificates_(certificates), tls_(tls) {
  // A client that hangs up mid-body must not kill the test process.
  ::signal(SIGPIPE, SIG_IGN);
  // The context is built even for a plain server; it is used only when tls_ is set.
  ssl_ctx_ = make_ssl_ctx(certificates_);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Lets a test hold the port with a bound, non-listening socket of its own while this
  // server is down (connections are refused, nobody else can take the port) and start
  // the server on it again.
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With port 0 the kernel picks a free port, and the getsockname call below reads back the one it
  // chose.
  address.sin_port = htons(port);
  // A throwing constructor runs no destructor, so the socket and the context are released by hand
  // before throwing.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, once listen_fd_ and port_ are set, because the loop uses them.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsServer::~HttpsServer() {
  // Setting this first lets the acceptor leave within one 50 ms poll. It is joined before
  // connections_ is taken, so no thread can be added after the swap.
  stopping_ = true;
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Joined outside the lock, because a connection thread inside answer() needs mutex_ and would
    // wait on it forever.
    connections.swap(connections_);
  }
  for (auto& thread : connections) thread.join();
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

// Bound but never listening, so connections to this port are refused while no other socket can
// take it. Port 0 lets the kernel choose.
RefusedPort::RefusedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

RefusedPort::~RefusedPort() {
  ::close(fd_);
}

// An https URL, although nothing ever answers on this port.
std::string RefusedPort::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

// The .invalid top-level name is reserved and never resolves.
std::string unresolvable_host() {
  return std::string(70, 'a') + ".invalid";
}

std::string HttpsServer::base_url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::filesystem::path HttpsServer::write_ca(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << certificates_.ca_pem;
  // The flush check catches both a failed open and a failed write.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  return path;
}

void HttpsServer::route(const std::string& target, Reply reply) {
  // Each request gets a copy of the stored reply, so the range handling in answer() never changes
  // the stored one.
  route(target, [reply](const RecordedRequest&) { return reply; });
}

void HttpsServer::route(const std::string& target, Handler handler) {
  std::lock_guard lock(mutex_);
  // Keyed by the full request target, query string included; a later route for the same target
  // replaces the earlier one.
  routes_[target] = std::move(handler);
}

void HttpsServer::serve_folder(const std::filesystem::path& root) {
  std::lock_guard lock(mutex_);
  folder_ = root;
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  // Returned as a copy taken under the lock, since connection threads keep appending.
  return requests_;
}

void HttpsServer::accept_loop() {
  while (!stopping_) {
    pollfd poll_fd{listen_fd_, POLLIN, 0};
    // The 50 ms timeout bounds how long a stop waits; timeouts and poll errors just go round
    // again.
    if (::poll(&poll_fd, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The thread is stored under the lock, so the destructor can collect it and join it.
    connections_.emplace_back([this, fd] { serve_connection(fd); });
  }
}

Reply HttpsServer::answer(const RecordedRequest& request) {
  Handler handler;
  std::filesystem::path folder;
  {
    std::lock_guard lock(mutex_);
    // Logged before any lookup, so even requests answered with 404 appear in requests().
    requests_.push_back(request);
    // The handler and the folder are copied out, so the handler runs without holding the lock.
    if (auto found = routes_.find(request.target); found != routes_.end()) handler = found->second;
    folder = folder_;
  }
  if (handler) {
    Reply reply = handler(request);
    if (reply.honor_range) {
      const std::uint64_t size = reply.body.size();
      const auto range = answer_range(request, reply, size);
      // A copy, since apply_range replaces reply.body while the slice is still reading the bytes.
      const std::string whole = reply.body;
      apply_range(reply, range, size, [&whole](std::uint64_t first, std::uint64_t length) {
        return whole.substr(first, length);
      });
    }
    return reply;
  }
  if (!folder.empty()) {
    // The query is cut off and the leading slashes are removed, so the path joins onto the folder
    // instead of replacing it.
    std::string relative = request.target.substr(0, request.target.find('?'));
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const auto path = (folder / relative).lexically_normal();
    // Any "..", even inside a name such as "a..b", keeps the request out of the folder.
    const bool inside = relative.find("..") == std::string::npos;
    if (inside && std::filesystem::is_regular_file(path)) {
      if (auto reply = file_reply(path, request)) return std::move(*reply);
    }
  }
  Reply missing;
  missing.status = 404;
  missing.headers.emplace_back("Content-Type", "text/html");
  missing.body = "<html><body><h1>404 Not Found</h1></body></html>";
  return missing;
}

void HttpsServer::serve_connection(int fd) {
  // Bounded reads, so a silent client cannot keep the server from stopping.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, fd);
  }
  Connection connection{fd, ssl};
  bool clean_close = true;
  if (!ssl || SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, or until 64 KiB; any request body read past
    // the head is ignored.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = connection.read_some(buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const auto head_end = head.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      RecordedRequest request;
      std::istringstream lines(head.substr(0, head_end));
      std::string line;
      std::getline(lines, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream request_line(line);
      // The method and target are split on white space, and the HTTP version is dropped.
      request_line >> request.method >> request.target;
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
      }
      Reply reply = answer(request);
      // Sends nothing and holds the connection until the server stops.
      if (reply.hang) {
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else if (reply.raw) {
        // The raw bytes go out as they are, with no status line or headers added.
        write_all(connection, *reply.raw);
      } else {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                          (reply.reason.empty() ? stock_reason(reply.status) : reply.reason) +
                          "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        // Optional, so a test can send a body that ends only when the connection closes.
        if (reply.send_content_length) {
          out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        out += "Connection: close\r\n\r\n";
        bool ok = write_all(connection, out);
        // Runs after the head is sent and before any body bytes, and only if the head went out.
        if (ok && reply.before_body) reply.before_body();
        std::string_view body = reply.body;
        // A body of 100 bytes with drop_after 40 sends 40 bytes, then closes without the TLS
        // close_notify, so the client sees an abrupt end.
        if (reply.drop_after && *reply.drop_after < body.size()) {
          body = body.substr(0, *reply.drop_after);
          clean_close = false;
        }
        // Sends at most this prefix, then holds the connection open (below) until the server
        // stops.
        if (reply.hang_after) body = body.substr(0, std::min(*reply.hang_after, body.size()));
        // With chunk_size 0 the body goes as one piece; an empty body gives piece 0, and the loop
        // does not run.
        const std::size_t piece = reply.chunk_size ? reply.chunk_size : body.size();
        for (std::size_t sent = 0; ok && sent < body.size() && !stopping_; sent += piece) {
          // The delay falls between pieces, never before the first one.
          if (sent > 0 && reply.chunk_delay.count() > 0)
            std::this_thread::sleep_for(reply.chunk_delay);
          // substr clamps the last piece to whatever is left.
          ok = write_all(connection, body.substr(sent, piece));
        }
        if (ok && reply.hang_after) {
          while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    }
  }
  // close_notify is sent only on a clean close, so a dropped body ends abruptly on TLS as well.
  if (ssl && clean_close) SSL_shutdown(ssl);
  if (ssl) SSL_free(ssl);
  ::close(fd);
}

}  // namespace vandel::test
