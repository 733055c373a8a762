/*
 * Turns vandel-cli's stdout into an InstallRun and gives install tests a client folder plus a CA
 * file for the local HTTPS server, through which install(), install_with_file_limit() and
 * last_range() drive and inspect runs. Every stdout line must be JSON: progress events are kept in
 * order and the one other line becomes the final line.
 */
#include "install_fixture.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

namespace vandel::test {

void PrintTo(const Progress& progress, std::ostream* out) {
  *out << "{\"" << progress.description << "\", " << progress.percent << "}";
}

InstallRun parse_install_output(const ProcessResult& result) {
  InstallRun run;
  run.exit_code = result.exit_code;
  // nlohmann::json::parse throws on a line that is not JSON, so any stray output on stdout fails
  // the test.
  for (const auto& line : lines_of(result.out)) {
    const auto json = nlohmann::json::parse(line);
    if (json.contains("event")) {
      EXPECT_EQ(json["event"], "patch-progress");
      EXPECT_EQ(json["payload"]["patch_id"], 0);
      run.events.push_back({json["payload"]["description"].get<std::string>(),
                            json["payload"]["percent"].get<std::uint32_t>()});
    } else {
      // A second non-event line is reported as a failure, and the later line still replaces the
      // earlier one.
      EXPECT_TRUE(run.final_line.empty()) << "two final lines";
      run.final_line = line;
    }
  }
  return run;
}

std::string pattern_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  // Seed 0 starts from state 1; a state of 0 would stay 0 through the shift-and-xor steps below.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

InstallFixture::InstallFixture() {
  std::filesystem::create_directories(client);
  ca_file = server.write_ca(dir / "ca.pem").string();
}

std::vector<std::string> InstallFixture::cli_args(const std::string& url) const {
  return {"--client-dir", client.string(), "--client-url",  url,
          "--ca-file",    ca_file,         "install_client"};
}

InstallRun InstallFixture::install(const std::string& url) {
  return parse_install_output(run_cli(cli_args(url)));
}

InstallRun InstallFixture::install_with_file_limit(unsigned blocks) {
  // SIGXFSZ ignored, so the write fails with EFBIG instead of ending the process.
  std::vector<std::string> argv = {
      "/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
      VANDEL_CLI_PATH};
  // The shell's $0 and $@ carry the CLI path and its arguments into exec, so vandel-cli runs with
  // the limit and the ignored signal in place.
  for (auto& arg : cli_args(archive_url())) argv.push_back(std::move(arg));
  return parse_install_output(run_process(argv));
}

std::string InstallFixture::last_range() const {
  const auto requests = server.requests();
  if (requests.empty()) return "";
  return requests.back().header("range").value_or("");
}

}  // namespace vandel::test
