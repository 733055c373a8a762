#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/webview/bridge_router.hpp"

namespace vandel::webview {
namespace {

class RecordingWindow final : public WindowControls {
 public:
  void minimize() override { calls.push_back("minimize"); }
  void close() override { calls.push_back("close"); }
  void begin_move_drag() override { calls.push_back("drag"); }
  std::vector<std::string> calls;
};

// Inline "echo" answers its args; "later" keeps the responder to answer afterwards.
struct Fixture {
  std::vector<std::string> replies;
  std::optional<Responder> kept;
  RecordingWindow window;
  BridgeRouter router{
      [this](const std::string& name, const nlohmann::json& args, Responder responder) {
        if (name == "echo") {
          responder.resolve(args.dump());
        } else if (name == "fail") {
          responder.reject("Erro HTTP: 404 Not Found");
        } else if (name == "later") {
          kept.emplace(std::move(responder));
        } else if (name == "throw") {
          throw std::runtime_error("boom");
        } else {
          responder.reject("unknown " + name);
        }
      },
      DragSelectors{{".titlebar"}, {".btn"}},
      [this](const std::string& url) -> Status {
        window.calls.push_back("open " + url);
        return {};
      }};

  nlohmann::json send(const std::string& envelope, const std::string& label = "main") {
    replies.clear();
    router.dispatch(label, envelope, window,
                    [this](std::string reply) { replies.push_back(reply); });
    EXPECT_LE(replies.size(), 1u);
    return replies.empty() ? nlohmann::json() : nlohmann::json::parse(replies.back());
  }
};

TEST(BridgeRouterTest, InvocationsAnswerOnceWithValueOrBareError) {
  Fixture f;
  EXPECT_EQ(f.send(R"({"id":7,"kind":"invoke","name":"echo","args":{"a":[1,"é"]}})"),
            nlohmann::json::parse(R"({"id":7,"ok":true,"value":{"a":[1,"é"]}})"));
  EXPECT_EQ(f.send(R"({"id":8,"kind":"invoke","name":"fail","args":{}})"),
            nlohmann::json::parse(R"({"id":8,"ok":false,"error":"Erro HTTP: 404 Not Found"})"));
  // Names go to the core as sent; the core answers unknown ones.
  EXPECT_EQ(f.send(R"({"id":1,"kind":"invoke","name":" Echo"})")["error"], "unknown  Echo");
  // A command that throws with the responder unused: the dropped responder answers, once.
  EXPECT_EQ(f.send(R"({"id":2,"kind":"invoke","name":"throw"})"),
            nlohmann::json::parse(
                R"({"id":2,"ok":false,"error":"the command ended without an answer"})"));

  f.send(R"({"id":9,"kind":"invoke","name":"later"})");
  EXPECT_TRUE(f.replies.empty());
  f.kept->resolve("null");
  f.kept->resolve("1");  // a second answer goes nowhere
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(f.replies[0]),
            nlohmann::json::parse(R"({"id":9,"ok":true,"value":null})"));
}

TEST(BridgeRouterTest, ShellOperationsAreGrantedToMainOnly) {
  Fixture f;
  EXPECT_TRUE(f.send(R"({"id":1,"kind":"window","name":"minimize"})")["ok"]);
  EXPECT_TRUE(f.send(R"({"id":2,"kind":"window","name":"close"})")["ok"]);
  EXPECT_TRUE(f.send(R"({"id":3,"kind":"listen","name":"patch-progress"})")["ok"]);
  EXPECT_TRUE(f.send(R"({"id":3,"kind":"unlisten","name":"patch-progress"})")["ok"]);
  EXPECT_TRUE(f.send(R"({"id":4,"kind":"drag"})")["ok"]);
  EXPECT_EQ(f.window.calls, (std::vector<std::string>{"minimize", "close", "drag"}));
  for (const char* kind : {"listen", "unlisten"}) {
    EXPECT_EQ(f.send(std::string(R"({"id":5,"kind":")") + kind + "\"}")["error"],
              "an event name is required")
        << kind;
  }

  f.window.calls.clear();
  struct Refusal {
    const char* label;
    const char* envelope;
    const char* error;
  };
  for (const auto& r : {
           Refusal{"other", R"({"id":1,"kind":"window","name":"minimize"})",
                   "window:minimize not allowed"},
           Refusal{"other", R"({"id":2,"kind":"window","name":"close"})",
                   "window:close not allowed"},
           Refusal{"other", R"({"id":3,"kind":"listen","name":"patch-progress"})",
                   "event:listen not allowed"},
           Refusal{"other", R"({"id":4,"kind":"drag"})", "window:drag not allowed"},
           // Operations the shell does not offer, even to the main window.
           Refusal{"main", R"({"id":6,"kind":"window","name":"maximize"})",
                   "window:maximize not allowed"},
           Refusal{"main", R"({"id":7,"kind":"fs","name":"read"})", "fs:read not allowed"},
       }) {
    EXPECT_EQ(
        f.send(r.envelope, r.label),
        nlohmann::json(
            {{"id", nlohmann::json::parse(r.envelope)["id"]}, {"ok", false}, {"error", r.error}}))
        << r.envelope;
  }
  EXPECT_TRUE(f.window.calls.empty());
  // The core's commands need no grant.
  EXPECT_TRUE(f.send(R"({"id":5,"kind":"invoke","name":"echo"})", "other")["ok"]);
}

TEST(BridgeRouterTest, OpenLinkIsAlwaysRefusedButInterceptedLinksOpen) {
  Fixture f;
  EXPECT_EQ(f.send(R"({"id":1,"kind":"openLink","args":{"url":"https://vandel.site"}})")["error"],
            "url not allowed by the link-opening scope: https://vandel.site");

  EXPECT_TRUE(
      f.send(R"({"id":2,"kind":"linkClick","args":{"url":"https://vandel.site/x"}})")["ok"]);
  EXPECT_TRUE(f.send(R"({"id":3,"kind":"linkClick","args":{"url":"MAILTO:a@b.c"}})")["ok"]);
  EXPECT_EQ(f.send(R"({"id":4,"kind":"linkClick","args":{"url":"file:///etc/passwd"}})")["error"],
            "links of this scheme are not opened: file:///etc/passwd");
  EXPECT_EQ(
      f.send(R"j({"id":5,"kind":"linkClick","args":{"url":"javascript:alert(1)"}})j")["error"],
      "links of this scheme are not opened: javascript:alert(1)");
  EXPECT_EQ(f.window.calls,
            (std::vector<std::string>{"open https://vandel.site/x", "open MAILTO:a@b.c"}));
}

TEST(BridgeRouterTest, DragRegionsAndMalformedEnvelopes) {
  Fixture f;
  EXPECT_EQ(f.send(R"({"id":1,"kind":"dragRegions"})")["value"],
            nlohmann::json::parse(R"({"drag":[".titlebar"],"noDrag":[".btn"]})"));
  for (const char* envelope : {"", "[]", "{}", R"({"kind":5})", "not json"}) {
    EXPECT_EQ(f.send(envelope),
              nlohmann::json::parse(R"({"id":0,"ok":false,"error":"invalid bridge message"})"))
        << envelope;
  }
  EXPECT_EQ(f.send(R"({"id":4,"kind":""})")["error"], "invalid bridge message");
}

TEST(BridgeRouterTest, LinkOpenerAbsentOrFailing) {
  RecordingWindow window;
  std::vector<std::string> replies;
  const auto reply_to = [&](std::string reply) { replies.push_back(std::move(reply)); };
  const auto noop = [](const std::string&, const nlohmann::json&, Responder) {};
  BridgeRouter without(noop, {}, nullptr);
  without.dispatch("main", R"({"id":1,"kind":"linkClick","args":{"url":"https://a.b"}})", window,
                   reply_to);
  BridgeRouter failing(
      noop, {}, [](const std::string&) -> Status { return make_error("no handler for https"); });
  failing.dispatch("main", R"({"id":2,"kind":"linkClick","args":{"url":"https://a.b"}})", window,
                   reply_to);
  EXPECT_EQ(replies, (std::vector<std::string>{
                         R"({"id":1,"ok":false,"error":"opener:link-click not allowed"})",
                         R"({"id":2,"ok":false,"error":"no handler for https"})"}));
}

// A command hands its responder to another thread, which answers at once, while the
// command returns or throws: one answer either way, the worker's.
TEST(BridgeRouterTest, WorkerAnswerRacingTheCommandsReturnOrThrow) {
  for (const bool command_throws : {false, true}) {
    std::vector<std::thread> workers;
    BridgeRouter router(
        [&](const std::string&, const nlohmann::json&, Responder responder) {
          workers.emplace_back([r = std::move(responder)]() mutable { r.resolve("\"w\""); });
          if (command_throws) throw std::runtime_error("after handing it on");
        },
        {}, nullptr);
    RecordingWindow window;
    std::mutex mutex;
    std::vector<std::string> replies;
    for (int i = 0; i < 200; ++i) {
      router.dispatch("main", R"({"id":1,"kind":"invoke","name":"x"})", window,
                      [&](std::string reply) {
                        std::lock_guard lock(mutex);
                        replies.push_back(std::move(reply));
                      });
    }
    for (auto& worker : workers) worker.join();
    ASSERT_EQ(replies.size(), 200u) << command_throws;
    for (const auto& reply : replies) {
      ASSERT_EQ(reply, R"({"id":1,"ok":true,"value":"w"})") << command_throws;
    }
  }
}

}  // namespace
}  // namespace vandel::webview
