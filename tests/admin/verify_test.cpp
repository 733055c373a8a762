// vandel-admin verify against planted faults: each one found, on the right line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "admin_fixture.hpp"
#include "platform/crypto/sha256.hpp"
#include "zip_writer.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using AdminVerify = AdminFixture;

// The line of `out` that starts with `prefix` ("" when none).
std::string line_for(const std::string& out, const std::string& prefix) {
  // Only the first matching line is returned; prefixes such as "patch 2 " carry a trailing space
  // so they cannot match "patch 20".
  for (const auto& line : lines_of(out)) {
    if (line.starts_with(prefix)) return line;
  }
  return "";
}

TEST_F(AdminVerify, FindsEachPlantedFault) {
  publish_set();
  // Any edit rewrites the whole file with dump(2), which changes its bytes and so breaks the old
  // signature. ordered_json keeps the key order.
  const auto edit_manifest = [](const fs::path& folder, const std::function<void(Json&)>& edit) {
    auto manifest = Json::parse(read_file(folder / "version.json"));
    edit(manifest);
    write_file(folder / "version.json", manifest.dump(2));
  };
  // Puts an archive in place of patch 2 and announces it truthfully.
  const auto replace_patch = [&](const fs::path& folder, const std::vector<ZipEntrySpec>& entries) {
    // patches[1] is patch 2 (indexes start at zero). Setting the true size and sha256 makes the
    // manifest checks pass, so only the archive's own contents are at fault.
    const std::string bytes = make_zip(entries);
    write_file(folder / "patch-2.zip", bytes);
    edit_manifest(folder, [&](Json& m) {
      m["patches"][1]["size"] = bytes.size();
      m["patches"][1]["sha256"] = crypto::sha256_hex(bytes);
    });
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    // Cases that edit the manifest are signed again so the signature passes and the planted fault
    // is the only one; a removed file leaves the signed manifest valid.
    bool sign_again;
    std::string line;  // the line that must report it
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"missing file", [](const fs::path& f) { fs::remove(f / "patch-2.zip"); }, false, "patch 2 ",
       "file is missing"},
      {"size",
       [&](const fs::path& f) {
         edit_manifest(f, [](Json& m) {
           m["patches"][1]["size"] = m["patches"][1]["size"].get<std::uint64_t>() + 1;
         });
       },
       true, "patch 2 ", "manifest says"},
      {"digest",
       [&](const fs::path& f) {
         // 64 hex digits is the length of a SHA-256 digest, so only the value differs.
         edit_manifest(f, [](Json& m) { m["patches"][1]["sha256"] = std::string(64, '0'); });
       },
       true, "patch 2 ", "sha256 differs"},
      {"escaping name",
       [&](const fs::path& f) {
         replace_patch(f, {{.name = "ok.txt", .data = "x"}, {.name = "../fora.txt", .data = "x"}});
       },
       true, "patch 2 ", "'../fora.txt' leaves the client folder"},
      {"unsupported method",
       [&](const fs::path& f) { replace_patch(f, {{.name = "a.txt", .data = "x", .method = 6}}); },
       true, "patch 2 ", "Compression method not supported"},
      {"encrypted entry",
       [&](const fs::path& f) { replace_patch(f, {{.name = "a.txt", .data = "x", .flags = 1}}); },
       true, "patch 2 ", "Password required"},
      {"damaged data",
       [&](const fs::path& f) { replace_patch(f, {{.name = "a.txt", .data = "x", .crc = 7}}); },
       true, "patch 2 ", "Invalid checksum"},
      {"manifest changed after signing",
       [&](const fs::path& f) {
         edit_manifest(f, [](Json& m) { m["patches"][1]["description"] = "outra"; });
       },
       false, "manifest", "signature does not match"},
  };
  for (const auto& c : cases) {
    // Each case works on a fresh copy of the served set, so faults never pile up and the served
    // set itself stays good.
    const auto folder = dir / "case";
    fs::remove_all(folder);
    fs::copy(served, folder);
    c.plant(folder);
    if (c.sign_again) {
      ASSERT_EQ(run_admin({"sign", folder.string(), "--key", key_file.string()}).exit_code, 0);
    }
    auto result = run_admin({"verify", folder.string(), "--public-key", public_key});
    EXPECT_EQ(result.exit_code, 1) << c.what << "\n" << result.out;
    const auto line = line_for(result.out, c.line);
    EXPECT_NE(line.find(c.problem), std::string::npos) << c.what << "\n" << result.out;
    // For patch faults, patches 1 and 3 must still read ok: verify goes on past a bad patch.
    if (c.line != "manifest") {
      EXPECT_NE(line_for(result.out, "patch 1 ").find(": ok ("), std::string::npos) << c.what;
      EXPECT_NE(line_for(result.out, "patch 3 ").find(": ok ("), std::string::npos) << c.what;
    }
  }

  // Without a key the signature is not asked for, and a good set passes.
  fs::remove(served / "version.json.sig");
  // Without --public-key the run exits 0 and notes that the signature was not checked; with the
  // key, the missing file fails on the manifest line.
  auto unsigned_run = run_admin({"verify", served.string()});
  EXPECT_EQ(unsigned_run.exit_code, 0) << unsigned_run.out;
  EXPECT_NE(unsigned_run.out.find("signature not checked"), std::string::npos);
  auto keyed_run = run_admin({"verify", served.string(), "--public-key", public_key});
  EXPECT_EQ(keyed_run.exit_code, 1);
  EXPECT_NE(line_for(keyed_run.out, "manifest").find("version.json.sig is missing"),
            std::string::npos);
}

}  // namespace
}  // namespace vandel::test
