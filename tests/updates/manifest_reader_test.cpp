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

TEST(ManifestReader, IgnoresUnknownKeysWhateverTheirValues) {
  auto info = read_manifest(R"({"x": {"latest": "s", "patches": [1, {"a": null}]}, "latest": 2,
      "y": [[{}], -1.5e3, null, true], "y": "repeated unknown keys are fine",
      "patches": [{"size": -4, "id": 1, "file": "a", "nested": {"id": "x"}, "description": "d"}],
      "z": null})");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->latest, 2u);
  ASSERT_EQ(info->patches.size(), 1u);
  EXPECT_EQ(info->patches[0].file, "a");
}

TEST(ManifestReader, EmptyPatchList) {
  auto info = read_manifest(R"({"patches": [], "latest": 0})");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(info->patches.empty());
}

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

}  // namespace
}  // namespace vandel
