#include "install_fixture.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

namespace vandel::test {

void PrintTo(const Progress& progress, std::ostream* out) {
  *out << "{\"" << progress.description << "\", " << progress.percent << "}";
}

InstallRun parse_install_output(const ProcessResult& result) {
  InstallRun run;
  run.exit_code = result.exit_code;
  for (const auto& line : lines_of(result.out)) {
    const auto json = nlohmann::json::parse(line);
    if (json.contains("event")) {
      EXPECT_EQ(json["event"], "patch-progress");
      EXPECT_EQ(json["payload"]["patch_id"], 0);
      run.events.push_back({json["payload"]["description"].get<std::string>(),
                            json["payload"]["percent"].get<std::uint32_t>()});
    } else {
      EXPECT_TRUE(run.final_line.empty()) << "two final lines";
      run.final_line = line;
    }
  }
  return run;
}

std::string pattern_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

std::vector<Progress> extraction_events(std::uint32_t n) {
  std::vector<Progress> events{{"Extraindo arquivos...", 86}};
  for (std::uint32_t i = 0; i < n; ++i) {
    events.push_back({"Extraindo... (" + std::to_string(i + 1) + "/" + std::to_string(n) + ")",
                      86 + 13 * i / n});
  }
  events.push_back({"Cliente instalado!", 100});
  return events;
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

std::string InstallFixture::last_range() const {
  const auto requests = server.requests();
  if (requests.empty()) return "";
  return requests.back().header("range").value_or("");
}

}  // namespace vandel::test
