#include "updates/manifest_signature.hpp"

#include <cstddef>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/signature.hpp"

namespace vandel {
namespace {

// A signature is 88 base64 characters; anything much longer is not one.
constexpr std::size_t kMaxSignatureBytes = 4096;

}  // namespace

Status check_manifest_signature(const Config& config, const http::Client& client,
                                std::string_view manifest_bytes) {
  const auto public_key = crypto::base64_decode(config.manifest_public_key);
  if (!public_key) return make_error(kInvalidManifestSignature);

  auto response = client.get({config.patch_base_url + "/version.json.sig"}, kMaxSignatureBytes);
  if (!response) return std::move(response).take_error();
  // The status is not examined: an error page is simply no signature.
  const auto signature = crypto::base64_decode(response->body);
  if (!signature || !crypto::verify_signature(manifest_bytes, *signature, *public_key)) {
    return make_error(kInvalidManifestSignature);
  }
  return {};
}

}  // namespace vandel
