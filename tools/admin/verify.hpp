#pragma once

#include <optional>
#include <string>

namespace vandel::admin {

struct VerifyRequest {
  std::string source;                 // a served base URL (http/https) or a folder
  std::string public_key;             // base64; empty: the signature is not checked
  std::string ca_file;                // extra PEM trusted for https sources
  std::optional<std::string> client;  // the client archive (file or URL) to check too
};

// Checks a published patch set as the patcher will see it, and more: the manifest with the
// patcher's strict reader and its signature, then every patch (present, size, sha256,
// every entry opened and read with the patcher's zip reader, names it would skip,
// unsupported or encrypted entries). One line per patch on stdout; 1 when anything is
// wrong, else 0.
int verify(const VerifyRequest& request);

}  // namespace vandel::admin
