/*
 * Sends single calls through the dispatcher and compares the answers with fixed texts, from a
 * plain success to refusals of NUL bytes and unknown names. The helper invoke turns the
 * responder's callback into a return value by way of a promise and a future, so a test reads like
 * an ordinary function call. The dispatcher's NUL test prepares a repository that a shortened
 * argument would change, then asks git what state is left. Another test goes past the dispatcher
 * and calls run_git itself.
 */
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "git/runner.h"
#include "main/dispatcher.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

std::pair<bool, std::string> invoke(const std::string& name, Json args = Json::object()) {
  std::promise<std::pair<bool, std::string>> answer;
  auto future = answer.get_future();
  // The responder writes to the local promise by reference, which holds because get below blocks
  // until the answer is set. A name the dispatcher does not take sets no answer, so that path must
  // return without touching the future.
  CommandResponder responder([&](bool ok, std::string text) { answer.set_value({ok, text}); });
  Runtime rt(2);
  AppHandle app = AppHandle::from_environment();
  if (!invoke_handler(CommandCall{name, std::move(args), false, responder}, app, rt)) {
    return {false, command_not_found(name)};
  }
  return future.get();
}

TEST(DispatchSmoke, AnswersGitAvailability) {
  auto [ok, text] = invoke("check_git_available");
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.rfind("{\"available\":true,\"version\":\"git version ", 0), 0u) << text;
}

// A text holding NUL would reach git, a path or a file name cut at the NUL and act on what comes
// before it. Every such argument is refused before anything runs, naming the argument.
TEST(DispatchSmoke, RefusesATextArgumentHoldingNulBeforeAnythingRuns) {
  testing::TestRepo repo;
  repo.commit_file("dirty.txt", "one\n", "first");
  repo.git({"branch", "feature"});
  repo.write("dirty.txt", "two\n");
  // The length is given because a constructor from a plain C string would stop at the leading NUL
  // and yield an empty text. "feature" plus these 5 bytes is 12 bytes long, yet a C string reader
  // sees "feature", a branch that exists here.
  const std::string nul("\0junk", 5);
  struct Case {
    std::string command;
    Json args;
    std::string key;
  };
  const Case cases[] = {
      {"switch_branch", {{"repoPath", repo.str()}, {"branch", "feature" + nul}}, "branch"},
      {"discard_file", {{"repoPath", repo.str()}, {"path", "dirty.txt" + nul}}, "path"},
      {"stage_file", {{"repoPath", repo.str()}, {"path", "dirty.txt" + nul}}, "path"},
      {"status", {{"repoPath", repo.str() + nul}}, "repoPath"},
      {"commit", {{"repoPath", repo.str()}, {"message", "m" + nul}}, "message"},
      {"stash", {{"repoPath", repo.str()}, {"message", "m" + nul}}, "message"},
      {"stash", {{"repoPath", repo.str()}, {"paths", {"dirty.txt" + nul}}}, "paths"},
      {"save_undo_history",
       {{"repoPath", repo.str() + nul}, {"entries", Json::array()}},
       "repoPath"},
      {"load_undo_history", {{"repoPath", repo.str() + nul}}, "repoPath"},
  };
  for (const auto& c : cases) {
    auto [ok, text] = invoke(c.command, c.args);
    EXPECT_FALSE(ok) << c.command;
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test.
    EXPECT_EQ(text.rfind("invalid args `" + c.key + "` for command `" + c.command + "`: ", 0), 0u)
        << text;
    EXPECT_NE(text.find("expected a text without NUL characters"), std::string::npos) << text;
  }
  // Nothing ran: still on main, the change still there, nothing staged, no stray file beside the
  // repository.
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_EQ(repo.read("dirty.txt"), "two\n");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  std::size_t beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(repo.path())) {
    beside += entry.path().filename() != ".git" && entry.path().filename() != "dirty.txt";
  }
  EXPECT_EQ(beside, 0u);
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "quarvel-undo-history.json"));
}

// The runner itself never starts git with such an argument, whoever calls it.
TEST(DispatchSmoke, TheRunnerRefusesAnArgumentHoldingNul) {
  testing::TestRepo repo;
  // The 9 bytes are "feature", the NUL and "x". A git that ran and failed could give an error too,
  // so the exact text below is what shows the refusal came first.
  auto out = run_git(repo.str(), {"checkout", std::string("feature\0x", 9)});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "a git argument can't contain a NUL character.");
  auto folder = run_git(repo.str() + std::string("\0x", 2), {"status"});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "the repository folder can't contain a NUL character.");
}

TEST(DispatchSmoke, RefusesUnknownNames) {
  EXPECT_EQ(invoke("Pull").second, "Command Pull not found");
}

}  // namespace
}  // namespace quarvel
