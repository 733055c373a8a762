#include "platform/http/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>

#include "platform/http/transfer.hpp"
#include "platform/url/url.hpp"

namespace vandel::http {
namespace {

constexpr long kMaxRedirects = 10;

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

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Every setting of one request; false when libcurl refuses one.
bool configure(CURL* h, const std::string& url, bool https, const ClientOptions& options,
               const std::string& ca_bundle, curl_slist* headers, detail::Transfer& transfer) {
  bool ok = true;
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  // An https request never continues over plain http: patches run elevated.
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https"));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  // An empty proxy turns off the proxy environment variables as well.
  set(curl_easy_setopt(h, CURLOPT_PROXY, ""));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L));
  if (!ca_bundle.empty()) {
    // libcurl still loads the system store from its default CA file and folder; the blob
    // adds only the extras, so the system bundle is not parsed a second time per request.
    curl_blob blob{const_cast<char*>(ca_bundle.data()), ca_bundle.size(), CURL_BLOB_NOCOPY};
    set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
#ifdef _WIN32
    // Schannel verifies against the given certificates alone (not the system store) and
    // asks for their revocation lists, which a private CA does not publish: a missing
    // list is not a failure, a revoked certificate still is.
    set(curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)));
#endif
  }
  if (options.connect_timeout) {
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connect_timeout->count())));
  }
  if (options.keepalive_idle) {
    const long idle = static_cast<long>(options.keepalive_idle->count());
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L));
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, idle));
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, idle));
  }
  if (headers) set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers));
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &detail::Transfer::header_callback));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &detail::Transfer::write_callback));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
  // The stall watch; no limit on the transfer as a whole.
  set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &detail::Transfer::progress_callback));
  set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer));
  return ok;
}

// What a finished curl_easy_perform means for the caller.
Result<ResponseHead> outcome(CURLcode code, detail::Transfer& transfer, const std::string& url) {
  if (transfer.stopped()) return transfer.head();
  if (code == CURLE_OK) {
    // A redirect head that libcurl did not follow is the final one; its body was empty.
    if (!transfer.delivered()) {
      if (!transfer.head_complete()) return sending_error(url);
      transfer.deliver_last_head();
    }
    return transfer.head();
  }
  if (transfer.delivered()) return body_error();
  if (code == CURLE_TOO_MANY_REDIRECTS ||
      (transfer.held_redirect() &&
       (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT))) {
    return redirect_error(url);
  }
  return sending_error(url);
}

// Grows with what arrives, doubling, for a body of unknown length.
void append_body(std::string& body, std::string_view chunk) {
  const std::size_t needed = body.size() + chunk.size();
  if (needed > body.capacity()) body.reserve(std::max(needed, body.capacity() * 2));
  body.append(chunk);
}

}  // namespace

Result<Client> Client::make(const ClientOptions& options) {
  if (!init_curl_once()) return builder_error();
  std::string bundle;
  if (!options.extra_ca_file.empty()) {
    auto extra = read_whole_file(options.extra_ca_file);
    if (!extra) return builder_error();
    bundle += *extra + "\n";
  }
  if (!options.extra_ca_pem.empty()) bundle += options.extra_ca_pem + "\n";
  return Client(options, std::move(bundle));
}

Result<ResponseHead> Client::stream(const Request& request, const HeadHandler& on_head,
                                    const ChunkHandler& on_chunk) const {
  auto parsed = url::parse(request.url);
  if (!parsed) return builder_error();
  const std::string target = url::serialize(*parsed);

  Easy easy(curl_easy_init());
  if (!easy) return builder_error();
  Slist headers;
  for (const auto& line : request.headers) {
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (!appended) return builder_error();
    (void)headers.release();
    headers.reset(appended);
  }

  detail::Transfer transfer(on_head, on_chunk, options_.stall_limit);
  if (!configure(easy.get(), target, parsed->scheme == "https", options_, ca_bundle_, headers.get(),
                 transfer)) {
    return builder_error();
  }
  CURLcode code = curl_easy_perform(easy.get());
  // A handler that throws on the last held bytes fails the body, as it would mid-way.
  if (!transfer.hand_rest() && code == CURLE_OK) code = CURLE_WRITE_ERROR;
  return outcome(code, transfer, target);
}

Result<Response> Client::get(const Request& request, std::size_t max_body) const {
  std::string body;
  bool refused = false;  // too large for the cap or for memory
  auto head = stream(
      request,
      [&](const ResponseHead& head) {
        const auto declared = head.content_length;
        refused = declared && *declared > max_body;
        if (refused || !declared) return !refused;
        // Room for the whole body at once: growing by doubling copied a patch of hundreds
        // of megabytes over and over and faulted in twice its pages. Pages are touched only
        // as bytes arrive, and a length that memory cannot hold fails here, as it would later.
        try {
          body.reserve(static_cast<std::size_t>(*declared));
        } catch (const std::exception&) {
          refused = true;
        }
        return !refused;
      },
      [&](std::string_view chunk) {
        if (chunk.size() > max_body - body.size()) {
          refused = true;
          return false;
        }
        try {
          append_body(body, chunk);
        } catch (const std::bad_alloc&) {
          refused = true;
          return false;
        }
        return true;
      });
  if (!head) return std::move(head).take_error();
  if (refused) return body_error();
  return Response{std::move(*head), std::move(body)};
}

}  // namespace vandel::http
