#pragma once

#include <string_view>

#include "common/config.hpp"
#include "common/result.hpp"
#include "platform/http/http_client.hpp"

namespace vandel {

inline constexpr const char* kInvalidManifestSignature = "Assinatura do manifesto inválida";

// Fetches <patch base URL>/version.json.sig (a base64 Ed25519 signature of the manifest's
// exact bytes) and checks it against the configured public key. A signature that is
// missing, malformed or wrong, or a malformed key, gives kInvalidManifestSignature; a
// request that fails gives the HTTP client's text.
Status check_manifest_signature(const Config& config, const http::Client& client,
                                std::string_view manifest_bytes);

}  // namespace vandel
