#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive_digest.hpp"
#include "common/config.hpp"
#include "common/result.hpp"

namespace vandel {

struct PatchEntry {
  std::uint32_t id = 0;
  std::string file;
  std::string description;
  // Optional integrity of the archive, checked on the body before anything is extracted.
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;  // 64 lowercase hex digits
};

struct VersionInfo {
  std::uint32_t latest = 0;
  std::vector<PatchEntry> patches;
  // Optional integrity of the full-client archive.
  std::optional<ArchiveDigest> client;
};

// Downloads <patch base URL>/version.json afresh and reads it strictly. With a public key
// in the configuration, version.json.sig is fetched too and must sign the exact bytes.
Result<VersionInfo> fetch_manifest(const Config& config);

}  // namespace vandel
