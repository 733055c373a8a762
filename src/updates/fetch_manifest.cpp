#include "platform/http/http_client.hpp"
#include "updates/manifest.hpp"
#include "updates/manifest_reader.hpp"

namespace vandel {

Result<VersionInfo> fetch_manifest(const Config& config) {
  auto client = HttpClient::make(default_http_options(config));
  if (!client) return std::move(client).take_error();
  // Plain text join; the HTTP layer parses the result as a URL.
  auto response = client->get(HttpRequest{config.patch_base_url + "/version.json"});
  if (!response) return std::move(response).take_error();
  // The status is not examined: whatever body arrives is read as the manifest.
  return read_manifest(response->body);
}

}  // namespace vandel
