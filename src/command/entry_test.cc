/*
 * Checks run_body from call to answer: bodies run on the blocking pool, their results or
 * exceptions become answers on the workers, and each call's responder files them in an Answers
 * object, where the test thread reads their order and text. Promises and wait_for hold bodies back
 * or space calls out, so the expected order doesn't rest on timing. Answers is declared before the
 * Runtime in these tests, so the Runtime ends first and a late answer still finds its collector.
 * The last test drives CommandResponder alone.
 */
#include "command/entry.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

using namespace std::chrono_literals;

// Collects the answers of several calls in the order they arrive.
class Answers {
 public:
  struct Answer {
    std::string call;
    bool resolved;
    std::string text;
  };

  // The id is captured by value because the answer arrives on another thread, after this function
  // has returned.
  CommandCall call(const std::string& id) {
    return CommandCall{"test_command", Json::object(), false,
                       CommandResponder([this, id](bool resolved, std::string text) {
                         std::lock_guard lock(mu_);
                         answers_.push_back({id, resolved, std::move(text)});
                         cv_.notify_all();
                       })};
  }

  // Waits until n answers have arrived (false after a generous limit).
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mu_);
    // The predicate is tested before sleeping, so answers that came in before this call count too.
    return cv_.wait_for(lock, 30s, [&] { return answers_.size() >= n; });
  }

  std::vector<Answer> get() {
    std::lock_guard lock(mu_);
    return answers_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

TEST(RunBody, AnswersInTheOrderTheBodiesEnd) {
  Answers answers;
  Runtime rt(2);
  std::promise<void> release_first;
  // A shared future, because the body ends up inside a std::function, which needs a copyable
  // callable; a plain std::future can only be moved.
  auto first_may_end = release_first.get_future().share();
  run_body(answers.call("first"), rt, [first_may_end]() -> std::string {
    first_may_end.wait();
    return "slow";
  });
  run_body(answers.call("second"), rt, [] { return std::string("fast"); });
  // The first body is still blocked here, so the one answer that can arrive is the second call's.
  ASSERT_TRUE(answers.wait_for(1));
  release_first.set_value();
  ASSERT_TRUE(answers.wait_for(2));
  const auto got = answers.get();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].call, "second");
  EXPECT_EQ(got[0].text, "\"fast\"");
  EXPECT_EQ(got[1].call, "first");
  EXPECT_EQ(got[1].text, "\"slow\"");
}

TEST(RunBody, RunsMoreBodiesAtOnceThanThereAreWorkers) {
  // Each body waits until all of them have started: with bodies on the two workers this would never
  // end.
  constexpr int kBodies = 8;
  Answers answers;
  Runtime rt(2);
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  for (int i = 0; i < kBodies; ++i) {
    run_body(answers.call(std::to_string(i)), rt, [&]() -> bool {
      std::unique_lock lock(mu);
      ++started;
      cv.notify_all();
      // Waiting releases the mutex so that the next body can count itself. On a timeout this
      // returns false, and the call is answered "false" instead of hanging the test.
      return cv.wait_for(lock, 30s, [&] { return started == kBodies; });
    });
  }
  ASSERT_TRUE(answers.wait_for(kBodies));
  for (const auto& a : answers.get()) {
    EXPECT_TRUE(a.resolved);
    EXPECT_EQ(a.text, "true") << "body " << a.call << " did not see all bodies start";
  }
}

TEST(RunBody, ABodyThatThrowsRejectsOnlyItsOwnCall) {
  Answers answers;
  Runtime rt(2);
  std::promise<void> release;
  auto may_end = release.get_future().share();
  run_body(answers.call("slow"), rt, [may_end] {
    may_end.wait();
    return true;
  });
  // The quotes and the backslash in the message check its escaping: "7" must come back as \"7\"
  // and the single backslash doubled.
  run_body(answers.call("message"), rt,
           []() -> bool { throw std::runtime_error("index out of range: \"7\" \\ 3"); });
  // An int is no std::exception, so this takes the catch-all branch and the text ends at
  // "panicked".
  run_body(answers.call("bare"), rt, []() -> bool { throw 42; });
  ASSERT_TRUE(answers.wait_for(2));
  release.set_value();
  ASSERT_TRUE(answers.wait_for(3));
  const auto got = answers.get();
  ASSERT_EQ(got.size(), 3u);
  std::vector<std::uint64_t> ids;
  // The two failures may arrive in either order, so answers are told apart by call name, not by
  // position.
  for (const auto& a : got) {
    std::smatch m;
    if (a.call == "message") {
      EXPECT_FALSE(a.resolved);
      ASSERT_TRUE(std::regex_match(
          a.text, m,
          std::regex(
              R"(internal error: task ([0-9]+) panicked with message "index out of range: \\"7\\" \\\\ 3")")))
          << a.text;
      ids.push_back(std::stoull(m[1]));
    } else if (a.call == "bare") {
      EXPECT_FALSE(a.resolved);
      ASSERT_TRUE(
          std::regex_match(a.text, m, std::regex(R"(internal error: task ([0-9]+) panicked)")))
          << a.text;
      ids.push_back(std::stoull(m[1]));
    } else {
      EXPECT_TRUE(a.resolved);
      EXPECT_EQ(a.text, "true");
    }
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  // The slow call, still running while the others failed, answered last.
  EXPECT_EQ(got.back().call, "slow");
}

TEST(RunBody, WritesEachKindOfAnswer) {
  Answers answers;
  Runtime rt(2);
  run_body(answers.call("unit"), rt, [] { return Unit{}; });
  // Waiting after each call keeps the arrival order equal to the call order, which the comparison
  // by index below relies on.
  ASSERT_TRUE(answers.wait_for(1));
  run_body(answers.call("empty text"), rt, [] { return std::string(); });
  ASSERT_TRUE(answers.wait_for(2));
  run_body(answers.call("false"), rt, [] { return false; });
  ASSERT_TRUE(answers.wait_for(3));
  run_body(answers.call("list"), rt, [] { return std::vector<std::string>{"a \"b\"", "c\n"}; });
  ASSERT_TRUE(answers.wait_for(4));
  run_body(answers.call("status ok"), rt, [] { return ok_status(); });
  ASSERT_TRUE(answers.wait_for(5));
  // An error's text is passed on as it is, while a resolved string is written as JSON with quotes
  // around it.
  run_body(answers.call("error"), rt, []() -> Expected<std::string> {
    return make_error("that folder isn't a git repository.");
  });
  ASSERT_TRUE(answers.wait_for(6));
  // Even an empty error text must reject: the resolved flag carries the outcome, not the text.
  run_body(answers.call("empty error"), rt, []() -> Status { return make_error(""); });
  ASSERT_TRUE(answers.wait_for(7));
  run_body(answers.call("none"), rt, [] { return std::optional<std::string>(); });
  ASSERT_TRUE(answers.wait_for(8));

  const std::vector<std::tuple<std::string, bool, std::string>> expected = {
      {"unit", true, "null"},      {"empty text", true, "\"\""},
      {"false", true, "false"},    {"list", true, R"(["a \"b\"","c\n"])"},
      {"status ok", true, "null"}, {"error", false, "that folder isn't a git repository."},
      {"empty error", false, ""},  {"none", true, "null"},
  };
  const auto got = answers.get();
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].call, std::get<0>(expected[i]));
    EXPECT_EQ(got[i].resolved, std::get<1>(expected[i])) << got[i].call;
    EXPECT_EQ(got[i].text, std::get<2>(expected[i])) << got[i].call;
  }
}

TEST(CommandResponder, OnlyTheFirstAnswerCounts) {
  int settled = 0;
  std::string text;
  CommandResponder responder([&](bool, std::string t) {
    ++settled;
    text = std::move(t);
  });
  const CommandResponder copy = responder;
  // The copy answers first and sets the flag both share, so the original's reject is dropped:
  // settled stays 1 and the text stays "1".
  copy.resolve("1");
  responder.reject("late");
  EXPECT_EQ(settled, 1);
  EXPECT_EQ(text, "1");
}

}  // namespace
}  // namespace quarvel
