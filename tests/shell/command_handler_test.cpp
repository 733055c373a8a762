#include "shell/command_handler.hpp"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "temp_dir.hpp"

namespace vandel {
namespace {

struct NullApp : AppHandle {
  void emit(const std::string&, const std::string&) override {}
  void request_exit(int) override {}
};

struct Call {
  bool recognised;
  std::future<Reply> reply;
};

class CommandHandlerTest : public ::testing::Test {
 protected:
  Call invoke(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Responder responder([promise](Reply reply) { promise->set_value(std::move(reply)); });
    bool recognised = handler.handle(name, args, responder);
    return Call{recognised, std::move(future)};
  }

  test::TempDir dir;
  NullApp app;
  WorkerPool pool{2};
  CommandHandler handler{Config{.client_dir = dir.path()}, app, pool};
};

TEST_F(CommandHandlerTest, NamesMatchByteForByte) {
  for (const char* name : {"Check_updates", "check_updates ", " check_updates", "CHECK_UPDATES",
                           "check-updates", ""}) {
    auto call = invoke(name);
    EXPECT_FALSE(call.recognised) << "'" << name << "'";
  }
  EXPECT_EQ(command_not_found("Check_updates"), "Command Check_updates not found");
}

TEST_F(CommandHandlerTest, OpenUrlArgumentErrors) {
  struct Case {
    nlohmann::json args;
    const char* reason;
  };
  for (const auto& c : {Case{nlohmann::json::object(), "missing required key url"},
                        Case{{{"url", 5}}, "invalid type: number, expected a string"},
                        Case{{{"url", nullptr}}, "invalid type: null, expected a string"}}) {
    auto call = invoke("open_url", c.args);
    ASSERT_TRUE(call.recognised);
    auto reply = call.reply.get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, std::string("invalid args `url` for command `open_url`: ") + c.reason);
  }
}

TEST_F(CommandHandlerTest, TwoChecksBackToBackBothResolveAndIgnorePageArguments) {
  auto first = invoke("check_updates", {{"app", "from the page"}});
  auto second = invoke("check_updates");
  ASSERT_TRUE(first.recognised && second.recognised);
  for (auto* call : {&first, &second}) {
    auto reply = call->reply.get();
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, R"({"latest":0,"local":0,"needs_install":true,"pending":0})");
  }
}

TEST(Responder, AnswersExactlyOnce) {
  int calls = 0;
  Reply last;
  {
    Responder responder([&](Reply reply) {
      ++calls;
      last = std::move(reply);
    });
    responder.resolve("null");
    responder.reject("late");
  }
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(last.ok);
  EXPECT_EQ(last.value, "null");
}

TEST(Responder, DroppedResponderStillAnswers) {
  Reply last{true, ""};
  {
    Responder responder([&](Reply reply) { last = std::move(reply); });
  }
  EXPECT_FALSE(last.ok);
}

}  // namespace
}  // namespace vandel
