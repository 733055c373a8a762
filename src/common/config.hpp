#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vandel {

// What the commands need to know about where things live. The patcher fills it from
// the build's settings; the headless driver may override each item for tests and admins.
struct Config {
  // The client folder; unset means the folder of the running executable.
  std::optional<std::filesystem::path> client_dir;
  // Patch server base URL, without a trailing slash.
  std::string patch_base_url;
  // Full-client archive URL.
  std::string client_archive_url;
  // PEM certificates trusted in addition to the system store (verification stays on).
  std::string extra_ca_file;
  std::string extra_ca_pem;
  // Ed25519 public key (base64) that must sign version.json; empty: manifests are unsigned.
  std::string manifest_public_key;
};

}  // namespace vandel
