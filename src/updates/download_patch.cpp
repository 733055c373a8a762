#include "updates/download_patch.hpp"

#include <new>

#include "platform/http/http_client.hpp"

namespace vandel {

std::string patch_url(const Config& config, const std::string& file) {
  return config.patch_base_url + "/" + file;
}

Result<std::string> download_patch(const Config& config, const std::string& file) {
  auto client = HttpClient::make(default_http_options(config));
  if (!client) return std::move(client).take_error();

  std::string body;
  bool out_of_memory = false;
  const auto on_head = [&body](const ResponseHead& head) {
    if (head.content_length) {
      try {
        body.reserve(static_cast<std::size_t>(*head.content_length));
      } catch (const std::exception&) {
        // An absurd length: grow as the bytes come instead.
      }
    }
    return true;
  };
  const auto on_chunk = [&body, &out_of_memory](std::string_view chunk) {
    try {
      body.append(chunk);
      return true;
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return false;
    }
  };
  auto head = client->stream(HttpRequest{patch_url(config, file)}, on_head, on_chunk);
  if (!head) return std::move(head).take_error();
  // A body that does not fit in memory is a body that could not be received.
  if (out_of_memory) return make_error("error decoding response body");
  return body;
}

}  // namespace vandel
