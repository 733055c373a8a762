/*
 * Checks the JSON form of a progress report and how it is sent to the page. to_json writes
 * patch_id, description and percent in that order and escapes the description. emit_progress sends
 * that text as a patch-progress event and drops any exception the app throws.
 */
#include "state/progress.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vandel {
namespace {

// When fail is set, emit throws as a missing page would; otherwise each event is recorded in
// order.
struct RecordingApp : AppHandle {
  std::vector<std::pair<std::string, std::string>> events;
  bool fail = false;
  void emit(const std::string& event, const std::string& payload) override {
    if (fail) throw std::runtime_error("no page");
    events.emplace_back(event, payload);
  }
  void request_exit(int) override {}
};

TEST(ProgressPayload, JsonKeepsMemberOrderAndEscapes) {
  EXPECT_EQ(
      to_json(ProgressPayload{7, "Baixando \"Ração\\Épico\"\n\t\x01 (1/2)", 4294967295u}),
      "{\"patch_id\":7,\"description\":\"Baixando \\\"Ração\\\\Épico\\\"\\n\\t\\u0001 (1/2)\","
      "\"percent\":4294967295}");
  EXPECT_EQ(to_json(ProgressPayload{0, "", 0}),
            "{\"patch_id\":0,\"description\":\"\",\"percent\":0}");
}

TEST(EmitProgress, SendsPatchProgressAndDropsFailures) {
  RecordingApp app;
  emit_progress(app, ProgressPayload{1, "x", 50});
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "patch-progress");
  EXPECT_EQ(app.events[0].second, "{\"patch_id\":1,\"description\":\"x\",\"percent\":50}");
  // The call is noexcept: an escaping exception would end the test process here.
  app.fail = true;
  emit_progress(app, ProgressPayload{1, "y", 60});
  // The failed report is lost, not retried, so only the 50 and 70 reports are recorded.
  app.fail = false;
  emit_progress(app, ProgressPayload{1, "z", 70});
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[1].second, "{\"patch_id\":1,\"description\":\"z\",\"percent\":70}");
}

}  // namespace
}  // namespace vandel
