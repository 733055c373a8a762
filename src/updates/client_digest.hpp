#pragma once

#include <optional>

#include "common/archive_digest.hpp"
#include "common/config.hpp"
#include "common/result.hpp"

namespace vandel {

// What the manifest says the full-client archive must be. Only a build with a public key
// asks (the manifest's word counts only when signed); otherwise nothing is fetched and the
// answer is empty. A keyed build fails with fetch_manifest's error.
Result<std::optional<ArchiveDigest>> expected_client_archive(const Config& config);

}  // namespace vandel
