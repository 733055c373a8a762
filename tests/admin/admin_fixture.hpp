#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "https_server.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel::test {

using Files = std::map<std::string, std::string>;  // relative name -> content

ProcessResult run_admin(const std::vector<std::string>& args);

// Writes every file below root (folders made as needed).
void write_tree(const std::filesystem::path& root, const Files& files);
// Every regular file below root, by relative name.
Files read_tree(const std::filesystem::path& root);

// A key pair made by vandel-admin keygen and a server folder served over HTTPS.
class AdminFixture : public testing::Test {
 protected:
  AdminFixture();

  // A client tree and the three trees after it: what the round trip publishes.
  static std::vector<Files> versions();
  // The client (xz) and patches 1..3 (deflate, zstd, bzip2), signed with the key.
  void publish_set();

  // vandel-cli against the served folder for `client`; keyed runs pass --public-key.
  ProcessResult cli(const std::filesystem::path& client, const std::string& command,
                    bool keyed = true);
  std::string final_line(const ProcessResult& result) const;

  HttpsServer server;
  TempDir dir;
  std::filesystem::path served = dir / "served";
  std::filesystem::path key_file = dir / "admin.key";
  std::string public_key;
  std::string ca_file;
};

}  // namespace vandel::test
