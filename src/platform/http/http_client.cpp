#include "platform/http/http_client.hpp"

#include <curl/curl.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/url/url.hpp"

namespace vandel {
namespace {

constexpr long kMaxRedirects = 10;

Error builder_error() {
  return make_error("builder error");
}
Error sending_error(const std::string& url) {
  return make_error("error sending request for url (" + url + ")");
}
Error redirect_error(const std::string& url) {
  return make_error("error following redirect for url (" + url + ")");
}
Error body_error() {
  return make_error("error decoding response body");
}

bool init_curl_once() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool header_name_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = line[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != name[i]) return false;
  }
  return true;
}

// Follows the heads curl sees (1xx, followed redirects, the final one) and hands the
// final head and the body pieces to the caller.
struct Transfer {
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;

  ResponseHead current;
  bool current_has_location = false;
  bool head_complete = false;  // the blank line after the current head arrived
  bool held = false;           // a redirect head curl may still follow
  bool delivered = false;      // the caller has the final head
  bool stopped = false;        // a handler asked to stop

  bool deliver(const ResponseHead& head) {
    current = head;
    delivered = true;
    held = false;
    if (!(*on_head)(current)) {
      stopped = true;
      return false;
    }
    return true;
  }

  bool on_header_line(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
      current = ResponseHead{};
      current_has_location = false;
      head_complete = false;
      held = false;
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        const auto code = trim(line.substr(space + 1)).substr(0, 3);
        std::from_chars(code.data(), code.data() + code.size(), current.status);
      }
      current.reason = canonical_reason(current.status);
      return true;
    }
    if (header_name_is(line, "content-length")) {
      const auto value = trim(line.substr(15));
      std::uint64_t length = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (ec == std::errc() && end == value.data() + value.size()) current.content_length = length;
      return true;
    }
    if (header_name_is(line, "location")) {
      current_has_location = true;
      return true;
    }
    if (trim(line).empty() && current.status != 0) {
      head_complete = true;
      if (current.status < 200) return true;  // interim head
      if (current.status >= 300 && current.status < 400 && current_has_location) {
        held = true;  // curl follows it, unless it turns out to be the last
        return true;
      }
      return deliver(current);
    }
    return true;
  }

  bool on_body(std::string_view data) {
    if (!delivered && (!head_complete || !deliver(current))) return false;
    if (!(*on_chunk)(data)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  return transfer->on_header_line(std::string_view(data, length)) ? length : 0;
}

std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  return transfer->on_body(std::string_view(data, length)) ? length : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpClientOptions default_http_options(const Config& config) {
  HttpClientOptions options;
  options.extra_ca_file = config.extra_ca_file;
  options.extra_ca_pem = config.extra_ca_pem;
  return options;
}

Result<HttpClient> HttpClient::make(const HttpClientOptions& options) {
  if (!init_curl_once()) return builder_error();
  // libcurl still loads the system store from its default CA file and folder; the blob
  // adds only the extras, so the system bundle is not parsed a second time per request.
  std::string bundle;
  if (!options.extra_ca_file.empty()) {
    auto extra = read_whole_file(options.extra_ca_file);
    if (!extra) return builder_error();
    bundle += *extra + "\n";
  }
  if (!options.extra_ca_pem.empty()) bundle += options.extra_ca_pem + "\n";
  return HttpClient(options, std::move(bundle));
}

Result<ResponseHead> HttpClient::stream(const HttpRequest& request, const HeadHandler& on_head,
                                        const ChunkHandler& on_chunk) const {
  auto parsed = parse_url(request.url);
  if (!parsed) return builder_error();
  const std::string url = serialize_url(*parsed);

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return builder_error();
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  if (request.header) {
    headers.reset(curl_slist_append(nullptr, request.header->c_str()));
    if (!headers) return builder_error();
  }

  Transfer transfer;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;

  CURL* h = easy.get();
  bool setup_ok = true;
  const auto set = [&setup_ok](CURLcode code) { setup_ok = setup_ok && code == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  // An empty proxy turns off the proxy environment variables as well.
  set(curl_easy_setopt(h, CURLOPT_PROXY, ""));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L));
  if (!ca_bundle_.empty()) {
    curl_blob blob{const_cast<char*>(ca_bundle_.data()), ca_bundle_.size(), CURL_BLOB_NOCOPY};
    set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
  }
  if (options_.connect_timeout) {
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.connect_timeout->count())));
  }
  if (options_.keepalive_idle) {
    const long idle = static_cast<long>(options_.keepalive_idle->count());
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L));
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, idle));
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, idle));
  }
  if (headers) set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_callback));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_callback));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
  if (!setup_ok) return builder_error();

  const CURLcode code = curl_easy_perform(h);
  if (transfer.stopped) return transfer.current;
  if (code == CURLE_OK) {
    // A redirect head that curl did not follow is the final one; its body was empty.
    if (!transfer.delivered) {
      if (!transfer.head_complete) return sending_error(url);
      transfer.deliver(transfer.current);
    }
    return transfer.current;
  }
  if (transfer.delivered) return body_error();
  if (code == CURLE_TOO_MANY_REDIRECTS ||
      (transfer.held && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT))) {
    return redirect_error(url);
  }
  return sending_error(url);
}

Result<HttpResponse> HttpClient::get(const HttpRequest& request) const {
  std::string body;
  auto head = stream(
      request, [](const ResponseHead&) { return true; },
      [&body](std::string_view chunk) {
        body.append(chunk);
        return true;
      });
  if (!head) return std::move(head).take_error();
  return HttpResponse{std::move(*head), std::move(body)};
}

}  // namespace vandel
