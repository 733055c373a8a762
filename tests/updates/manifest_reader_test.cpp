/*
 * Unit tests for read_manifest, using the result's ok(), error() and -> accessors. The first tests
 * pin down what is accepted: entry order and duplicates are kept, unknown keys are skipped, key
 * order is free, and size, sha256 and client are optional. The rejection tests feed one broken
 * body at a time. Every one of them must fail with the single message "error decoding response
 * body", which is the text check_updates prints.
 */
#include "updates/manifest_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandel {
namespace {

TEST(ManifestReader, ReadsEntriesInServerOrder) {
  auto info = read_manifest(
      R"( {"latest": 4294967295, "patches": [
            {"id": 5, "file": "p5.zip", "description": "Quinto"},
            {"description": "", "file": "", "id": 0},
            {"id": 5, "file": "dup.zip", "description": "\u00e9"}]} )"
      "\n\t");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->latest, 4294967295u);
  ASSERT_EQ(info->patches.size(), 3u);
  EXPECT_EQ(info->patches[0].id, 5u);
  EXPECT_EQ(info->patches[0].file, "p5.zip");
  EXPECT_EQ(info->patches[0].description, "Quinto");
  EXPECT_EQ(info->patches[1].id, 0u);
  EXPECT_EQ(info->patches[2].description, "\xC3\xA9");
}

// Unknown keys are skipped whatever their value, even an object holding wrongly typed "latest" and
// "patches" keys, and also inside patch entries. A repeated unknown key like "y" is accepted,
// while a repeated known key is rejected below.
TEST(ManifestReader, IgnoresUnknownKeysWhateverTheirValues) {
  auto info = read_manifest(R"({"x": {"latest": "s", "patches": [1, {"a": null}]}, "latest": 2,
      "y": [[{}], -1.5e3, null, true], "y": "repeated unknown keys are fine",
      "patches": [{"bytes": -4, "id": 1, "file": "a", "nested": {"id": "x"}, "description": "d"}],
      "z": null})");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->latest, 2u);
  ASSERT_EQ(info->patches.size(), 1u);
  EXPECT_EQ(info->patches[0].file, "a");
}

TEST(ManifestReader, EmptyPatchList) {
  // Key order does not matter: patches may come before latest.
  auto info = read_manifest(R"({"patches": [], "latest": 0})");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(info->patches.empty());
}

// The bodies fall into groups. First come empty, blank and non-object documents. Latest must be an
// unsigned integer below 2^32, so 4294967296 is refused, and so are 1.0 and 1e2 although both are
// whole numbers. Both top-level keys must appear exactly once. Patches must be an array of
// objects, each with a typed id, file and description appearing once. The text must be one
// complete document, with no trailing comma and no cut. A UTF-8 byte order mark, an invalid 0xFF
// byte and HTML are all refused.
TEST(ManifestReader, RejectsEveryRuleBreak) {
  const std::vector<std::string> bodies = {
      "",
      "   ",
      "[]",
      "null",
      R"({"latest": "3", "patches": []})",
      R"({"latest": null, "patches": []})",
      R"({"latest": -1, "patches": []})",
      R"({"latest": 1.0, "patches": []})",
      R"({"latest": 1e2, "patches": []})",
      R"({"latest": 4294967296, "patches": []})",
      R"({"latest": 18446744073709551616, "patches": []})",
      R"({"latest": 1})",
      R"({"patches": []})",
      R"({"latest": 1, "latest": 1, "patches": []})",
      R"({"latest": 1, "patches": [], "patches": []})",
      R"({"latest": 1, "patches": {}})",
      R"({"latest": 1, "patches": [1]})",
      R"({"latest": 1, "patches": [[]]})",
      R"({"latest": 1, "patches": [{"id": -5, "file": "a", "description": "d"}]})",
      R"({"latest": 1, "patches": [{"id": 2.5, "file": "a", "description": "d"}]})",
      R"({"latest": 1, "patches": [{"id": "2", "file": "a", "description": "d"}]})",
      R"({"latest": 1, "patches": [{"id": 2, "file": "a"}]})",
      R"({"latest": 1, "patches": [{"id": 2, "file": null, "description": "d"}]})",
      R"({"latest": 1, "patches": [{"id": 2, "file": 7, "description": "d"}]})",
      R"({"latest": 1, "patches": [{"id": 2, "id": 3, "file": "a", "description": "d"}]})",
      R"({"latest": 1, "patches": []} x)",
      R"({"latest": 1, "patches": []} {"latest": 1, "patches": []})",
      R"({"latest": 1, "patches": [],})",
      R"({"latest": 1, "patches": [)",
      "\xEF\xBB\xBF{\"latest\": 1, \"patches\": []}",
      "{\"latest\": 1, \"patches\": [], \"x\": \"\xFF\"}",
      "<html><body><h1>404 Not Found</h1></body></html>",
  };
  for (const auto& body : bodies) {
    auto info = read_manifest(body);
    ASSERT_FALSE(info.ok()) << body;
    EXPECT_EQ(info.error(), "error decoding response body") << body;
  }
}

// A 64-digit lowercase hex digest, and text that differs from it in one way each.
const std::string kDigest(64, 'a');

// Size is 64-bit, unlike latest. The client accepts 18446744073709551615 and a patch accepts
// 4294967296, and size 0 is allowed. Sha256 is optional per entry, and the unknown "note" key
// inside client is ignored. The plain body shows every optional staying empty when absent.
TEST(ManifestReader, ReadsIntegrityKeysWhenPresent) {
  auto info = read_manifest(R"({"latest": 2, "client": {"sha256": ")" + kDigest +
                            R"(", "size": 18446744073709551615, "note": 1},
      "patches": [{"id": 1, "file": "a", "description": "d", "size": 0, "sha256": ")" +
                            kDigest + R"("},
                  {"id": 2, "file": "b", "description": "d", "size": 4294967296}]})");
  ASSERT_TRUE(info.ok()) << info.error();
  ASSERT_TRUE(info->client.has_value());
  EXPECT_EQ(info->client->size, 18446744073709551615u);
  EXPECT_EQ(info->client->sha256, kDigest);
  ASSERT_EQ(info->patches.size(), 2u);
  EXPECT_EQ(info->patches[0].size, 0u);
  EXPECT_EQ(info->patches[0].sha256, kDigest);
  EXPECT_EQ(info->patches[1].size, 4294967296u);
  EXPECT_FALSE(info->patches[1].sha256.has_value());

  auto plain =
      read_manifest(R"({"latest": 0, "patches": [{"id": 1, "file": "a", "description": "d"}]})");
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->client.has_value());
  EXPECT_FALSE(plain->patches[0].size.has_value());
  EXPECT_FALSE(plain->patches[0].sha256.has_value());
}

// The entry and client lambdas build a valid body with one change. Size must be a non-negative
// integer within 64 bits, given once. Sha256 must be exactly 64 lowercase hex characters, so 63 or
// 65 characters, uppercase, or a 'g' fail. A client must be an object holding both a valid size
// and a valid sha256, and the client key may appear only once.
TEST(ManifestReader, RejectsMalformedIntegrityKeys) {
  const auto entry = [](const std::string& extra) {
    return R"({"latest": 1, "patches": [{"id": 1, "file": "a", "description": "d", )" + extra +
           "}]}";
  };
  const auto client = [](const std::string& value) {
    return R"({"latest": 1, "patches": [], "client": )" + value + "}";
  };
  const std::vector<std::string> bodies = {
      entry(R"("size": -1)"),
      entry(R"("size": 1.0)"),
      entry(R"("size": "10")"),
      entry(R"("size": null)"),
      entry(R"("size": 18446744073709551616)"),
      entry(R"("size": 1, "size": 1)"),
      entry(R"("sha256": ")" + kDigest.substr(1) + "\""),
      entry(R"("sha256": ")" + kDigest + "a\""),
      entry(R"("sha256": ")" + std::string(64, 'A') + "\""),
      entry(R"("sha256": ")" + std::string(63, 'a') + "g\""),
      entry(R"("sha256": 5)"),
      entry(R"("sha256": null)"),
      entry(R"("sha256": ")" + kDigest + R"(", "sha256": ")" + kDigest + "\""),
      client("null"),
      client("[]"),
      client(R"({"size": 1})"),
      client(R"({"sha256": ")" + kDigest + "\"}"),
      client(R"({"size": -1, "sha256": ")" + kDigest + "\"}"),
      client(R"({"size": 1, "sha256": "abc"})"),
      client(R"({"size": 1, "size": 1, "sha256": ")" + kDigest + "\"}"),
      client(R"({"size": 1, "sha256": ")" + kDigest + R"("}, "client": {"size": 1, "sha256": ")" +
             kDigest + "\"}"),
  };
  for (const auto& body : bodies) {
    auto info = read_manifest(body);
    ASSERT_FALSE(info.ok()) << body;
    EXPECT_EQ(info.error(), "error decoding response body") << body;
  }
}

}  // namespace
}  // namespace vandel
