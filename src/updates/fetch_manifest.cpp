#include <cstddef>

#include "platform/http/http_client.hpp"
#include "state/http_options.hpp"
#include "updates/manifest.hpp"
#include "updates/manifest_reader.hpp"
#include "updates/manifest_signature.hpp"

namespace vandel {
namespace {

// Far above any real manifest; a larger body is refused before it is held in memory.
constexpr std::size_t kMaxManifestBytes = 16 * 1024 * 1024;

}  // namespace

Result<VersionInfo> fetch_manifest(const Config& config) {
  auto client = http::Client::make(default_http_options(config));
  if (!client) return std::move(client).take_error();
  // Plain text join; the HTTP layer parses the result as a URL.
  auto response = client->get({config.patch_base_url + "/version.json"}, kMaxManifestBytes);
  if (!response) return std::move(response).take_error();
  // A keyed build uses nothing of a manifest whose signature does not hold.
  if (!config.manifest_public_key.empty()) {
    if (auto signed_ok = check_manifest_signature(config, *client, response->body); !signed_ok) {
      return std::move(signed_ok).take_error();
    }
  }
  // The status is not examined: whatever body arrives is read as the manifest.
  return read_manifest(response->body);
}

}  // namespace vandel
