#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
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
  // A command that throws still answers, once.
  EXPECT_FALSE(f.send(R"({"id":2,"kind":"invoke","name":"throw"})")["ok"]);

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
  EXPECT_TRUE(f.send(R"({"id":4,"kind":"drag"})")["ok"]);
  EXPECT_EQ(f.window.calls, (std::vector<std::string>{"minimize", "close", "drag"}));

  f.window.calls.clear();
  for (const char* envelope : {R"({"id":1,"kind":"window","name":"minimize"})",
                               R"({"id":2,"kind":"window","name":"close"})",
                               R"({"id":3,"kind":"listen","name":"patch-progress"})"}) {
    const auto reply = f.send(envelope, "other");
    EXPECT_FALSE(reply["ok"]) << envelope;
    EXPECT_TRUE(reply["error"].is_string());
  }
  // The core's commands need no grant.
  EXPECT_TRUE(f.send(R"({"id":5,"kind":"invoke","name":"echo"})", "other")["ok"]);
  // Operations the shell does not offer are refused.
  EXPECT_FALSE(f.send(R"({"id":6,"kind":"window","name":"maximize"})")["ok"]);
  EXPECT_FALSE(f.send(R"({"id":7,"kind":"fs","name":"read"})")["ok"]);
  EXPECT_TRUE(f.window.calls.empty());
}

TEST(BridgeRouterTest, OpenLinkIsAlwaysRefusedButInterceptedLinksOpen) {
  Fixture f;
  const auto refused = f.send(R"({"id":1,"kind":"openLink","args":{"url":"https://vandel.site"}})");
  EXPECT_FALSE(refused["ok"]);
  EXPECT_TRUE(refused["error"].is_string());

  EXPECT_TRUE(
      f.send(R"({"id":2,"kind":"linkClick","args":{"url":"https://vandel.site/x"}})")["ok"]);
  EXPECT_TRUE(f.send(R"({"id":3,"kind":"linkClick","args":{"url":"MAILTO:a@b.c"}})")["ok"]);
  EXPECT_FALSE(f.send(R"({"id":4,"kind":"linkClick","args":{"url":"file:///etc/passwd"}})")["ok"]);
  EXPECT_FALSE(
      f.send(R"j({"id":5,"kind":"linkClick","args":{"url":"javascript:alert(1)"}})j")["ok"]);
  EXPECT_EQ(f.window.calls,
            (std::vector<std::string>{"open https://vandel.site/x", "open MAILTO:a@b.c"}));
}

TEST(BridgeRouterTest, DragRegionsAndMalformedEnvelopes) {
  Fixture f;
  EXPECT_EQ(f.send(R"({"id":1,"kind":"dragRegions"})")["value"],
            nlohmann::json::parse(R"({"drag":[".titlebar"],"noDrag":[".btn"]})"));
  for (const char* envelope : {"", "[]", "{}", R"({"kind":5})", "not json"}) {
    EXPECT_FALSE(f.send(envelope)["ok"]) << envelope;
  }
}

}  // namespace
}  // namespace vandel::webview
