#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace vandel::admin {

// The manifest as JSON, keeping its keys' order (admins read diffs of it).
using ManifestJson = nlohmann::ordered_json;

inline constexpr const char* kManifestName = "version.json";
inline constexpr const char* kSignatureName = "version.json.sig";

// DIR/version.json, refused unless the patcher's own reader accepts it; a missing file
// gives an empty manifest.
Result<ManifestJson> load_manifest(const std::filesystem::path& dir);

// Writes DIR/version.json; with a secret key, signs the written bytes into
// DIR/version.json.sig.
Status save_manifest(const std::filesystem::path& dir, const ManifestJson& manifest,
                     const std::optional<std::string>& secret_key);

// Signs DIR/version.json as it stands, after checking it with the patcher's reader.
Status sign_manifest(const std::filesystem::path& dir, const std::string& secret_key);

}  // namespace vandel::admin
