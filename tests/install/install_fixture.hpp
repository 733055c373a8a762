#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "https_server.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel::test {

// One patch-progress event as vandel-cli printed it.
struct Progress {
  std::string description;
  std::uint32_t percent = 0;
  bool operator==(const Progress&) const = default;
};
void PrintTo(const Progress& progress, std::ostream* out);

// What one run of install_client printed: its events and its final line.
struct InstallRun {
  std::vector<Progress> events;
  std::string final_line;  // {"ok":null} or {"error":"..."}
  int exit_code = -1;
};

InstallRun parse_install_output(const ProcessResult& result);

// Bytes that do not repeat in short periods, so a misplaced piece shows.
std::string pattern_bytes(std::size_t size, std::uint32_t seed);

// Every name in `folder` (not below it), sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A client folder, the local HTTPS server and vandel-cli pointed at its /Vandel.zip.
class InstallFixture : public testing::Test {
 protected:
  InstallFixture();

  std::string archive_url() const { return server.base_url() + "/Vandel.zip"; }
  std::vector<std::string> cli_args(const std::string& url) const;
  InstallRun install(const std::string& url);
  InstallRun install() { return install(archive_url()); }
  // A run whose files may not grow beyond `blocks` x 512 bytes: writes past that fail
  // with the system's "File too large", a real write failure even for root.
  InstallRun install_with_file_limit(unsigned blocks);

  std::filesystem::path partial() const { return client / "Vandel.zip.tmp"; }
  // The Range header of the last request the server saw ("" when none).
  std::string last_range() const;

  HttpsServer server;
  TempDir dir;
  std::filesystem::path client = dir / "client";
  std::string ca_file;
};

}  // namespace vandel::test
