/*
 * Drives CommandHandler directly, without a process, and checks the Responder and WorkerPool it
 * relies on. Each command is handed to the handler with a Responder whose sink fulfils a promise,
 * so a test blocks until the one Reply arrives, on whichever thread sends it. The Responder tests
 * pin down that exactly one reply goes out: the first resolve or reject wins, a responder
 * destroyed without answering sends a fixed error, and a throwing sink is not called again. The
 * WorkerPool tests show that a throwing task does not take its thread down and that destruction
 * drains the queue.
 */
#include "shell/command_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "temp_dir.hpp"

namespace vandel {
namespace {

// The handler needs an AppHandle, but these tests look only at replies, so events and exit
// requests are dropped.
struct NullApp : AppHandle {
  void emit(const std::string&, const std::string&) override {}
  void request_exit(int) override {}
};

class CommandHandlerTest : public ::testing::Test {
 protected:
  Reply invoke(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    // A promise cannot be copied, so holding it through a shared_ptr keeps the capturing lambda
    // copyable and keeps the promise alive for as long as the Responder holds the lambda.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    handler.handle(name, args,
                   Responder([promise](Reply reply) { promise->set_value(std::move(reply)); }));
    // Blocks until the handler answers on any thread; a command that never answers hangs the test
    // here.
    return future.get();
  }

  test::TempDir dir;
  NullApp app;
  // Declared before handler, so it is built first and destroyed after the handler that is given
  // it.
  WorkerPool pool{2};
  CommandHandler handler{Config{.client_dir = dir.path()}, app, pool};
};

// The empty name and names that differ only by case, a space or a dash are all rejected, and the
// reply echoes the name unchanged.
TEST_F(CommandHandlerTest, NamesMatchByteForByte) {
  for (const char* name : {"Check_updates", "check_updates ", " check_updates", "CHECK_UPDATES",
                           "check-updates", ""}) {
    const auto reply = invoke(name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, std::string("Command ") + name + " not found");
  }
}

TEST_F(CommandHandlerTest, OpenUrlArgumentErrors) {
  struct Case {
    nlohmann::json args;
    const char* reason;
  };
  for (const auto& c : {Case{nlohmann::json::object(), "missing required key url"},
                        Case{{{"url", 5}}, "invalid type: number, expected a string"},
                        Case{{{"url", nullptr}}, "invalid type: null, expected a string"}}) {
    auto reply = invoke("open_url", c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, std::string("invalid args `url` for command `open_url`: ") + c.reason);
  }
}

TEST_F(CommandHandlerTest, TwoChecksBackToBackBothResolveAndIgnorePageArguments) {
  // Both calls finish before the loop body runs. The first passes a key the check must not use,
  // and both must still get the empty-folder answer: nothing installed, and every level zero.
  for (const auto& reply :
       {invoke("check_updates", {{"app", "from the page"}}), invoke("check_updates")}) {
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
    // The reject comes after a resolve and is ignored, so the sink sees only the first reply.
    responder.resolve("null");
    responder.reject("late");
  }
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(last.ok);
  EXPECT_EQ(last.value, "null");
}

TEST(Responder, DroppedResponderStillAnswersOnceMovedOne) {
  std::vector<Reply> replies;
  {
    Responder first([&](Reply reply) { replies.push_back(std::move(reply)); });
    // first is left moved-from, so its destructor must not answer; second is dropped unanswered
    // and sends the fixed error.
    Responder second(std::move(first));
  }  // only the one it moved to answers
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[0].value, "the command ended without an answer");
}

TEST(Responder, ThrowingSinkIsCalledOnceAndSwallowed) {
  int calls = 0;
  {
    Responder responder([&](Reply) {
      ++calls;
      throw std::runtime_error("page gone");
    });
    // The sink's exception does not leave resolve, so the test goes on. calls stays at 1 across
    // the reject and the destructor.
    responder.resolve("1");
    responder.reject("again");
  }  // nor does the destructor answer a second time
  EXPECT_EQ(calls, 1);
}

TEST(WorkerPool, SurvivesAThrowingTask) {
  WorkerPool pool{1};
  std::promise<void> ran;
  pool.spawn([] { throw std::runtime_error("task failed"); });
  pool.spawn([&] { ran.set_value(); });
  // Returning here shows that the lone worker thread outlived the first task's exception and ran
  // the second task.
  ran.get_future().get();  // the one thread is still there to run it
}

TEST(WorkerPool, DestructionRunsEveryQueuedTask) {
  std::atomic<int> ran{0};
  std::promise<void> release;
  auto released = release.get_future().share();
  {
    WorkerPool pool{1};
    // This task holds the only thread until release is set, so the 50 increments below are queued
    // behind it, and every one must run before the pool's destructor returns.
    pool.spawn([released] { released.wait(); });  // holds the only thread
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++ran; });
    release.set_value();
  }
  EXPECT_EQ(ran, 50);
}

}  // namespace
}  // namespace vandel
