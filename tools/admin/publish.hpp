#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compressor.hpp"

// The admin commands that publish: keys, signatures, patches and the client archive. Each
// prints what it did (stdout) and its warnings (stderr) and answers the exit status.
namespace vandel::admin {

int keygen(const std::filesystem::path& secret_key_file);

int sign(const std::filesystem::path& server_dir, const std::filesystem::path& key_file);

struct PatchRequest {
  std::filesystem::path old_dir;
  std::filesystem::path new_dir;
  std::filesystem::path server_dir;
  std::uint32_t id = 0;
  std::string description;
  std::optional<std::string> file;  // default: patch-<id>.zip
  Method method = Method::deflate;
  std::optional<std::filesystem::path> key_file;
};
int make_patch(const PatchRequest& request);

struct ClientRequest {
  std::filesystem::path tree;
  std::filesystem::path out;         // the archive, e.g. DIR/Vandel.zip
  std::filesystem::path server_dir;  // where version.json lives
  Method method = Method::deflate;
  std::optional<std::filesystem::path> key_file;
};
int make_client(const ClientRequest& request);

}  // namespace vandel::admin
