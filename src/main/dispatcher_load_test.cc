// Load through the dispatcher: 200 calls in flight at once on one repository, queries mixed with
// slow actions that contend for git's locks. Every call is answered; each action's answer matches
// what it did to the repository; the index stays sound and no change is lost; and afterwards the
// process holds as many descriptors and threads as before.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::Answer;
using testing::TestRepo;

struct Pending {
  Pending(std::string n, Json a) : name(std::move(n)), args(std::move(a)) {}
  std::string name;
  Json args;
  std::optional<Answer> answer;
};

std::string file_name(int i) { return "f" + std::to_string(100 + i).substr(1) + ".txt"; }

TEST(DispatcherLoad, TwoHundredCallsAtOnceOnOneRepository) {
  constexpr int kFiles = 24;
  constexpr int kBranches = 24;
  constexpr int kCommits = 8;
  constexpr int kSaves = 8;
  TestRepo repo;
  for (int i = 0; i < kFiles; ++i) repo.write(file_name(i), "base " + std::to_string(i) + "\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "base"});
  const std::string base = repo.head();
  for (int i = 0; i < kFiles; ++i) repo.write(file_name(i), "changed " + std::to_string(i) + "\n");
  repo.write("untracked.txt", "the user's own\n");
  const std::string p = repo.str();

  testing::DispatchClient client;
  // One call first, so the runtime's own threads are counted in the "before".
  ASSERT_TRUE(client.call("status", {{"repoPath", p}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The runtime keeps two descriptors for the repository once its fingerprint and its graph were
  // asked: the watches of its folders that let a later poll (FingerprintWatches) and a later page
  // of the graph (GraphOrderCache) go without git.
  const std::size_t fds_before = testing::open_descriptor_count() + 2;
  const std::size_t threads_before = testing::thread_count();

  std::vector<Pending> calls;
  for (int i = 0; i < kFiles; ++i) {
    calls.emplace_back("stage_file", Json{{"repoPath", p}, {"path", file_name(i)}});
  }
  for (int i = 0; i < kBranches; ++i) {
    calls.emplace_back(
        "create_branch",
        Json{{"repoPath", p}, {"name", "load/b" + std::to_string(i)}, {"startPoint", "HEAD"}});
  }
  for (int i = 0; i < kCommits; ++i) {
    calls.emplace_back("commit",
                       Json{{"repoPath", p}, {"message", "load commit " + std::to_string(i)}});
  }
  for (int i = 0; i < kSaves; ++i) {
    Json entries = Json::array();
    entries.push_back({{"id", std::to_string(i)},
                       {"kind", "commit"},
                       {"action", {{"n", i}}},
                       {"label", "save " + std::to_string(i)},
                       {"timestamp_ms", i}});
    calls.emplace_back("save_undo_history", Json{{"repoPath", p}, {"entries", entries}});
  }
  const char* queries[] = {"status",        "list_branches",     "commit_graph",
                           "list_stashes",  "repo_fingerprint",  "conflicted_files",
                           "rebase_status", "load_undo_history", "reset_preflight",
                           "file_diff"};
  for (int i = 0; calls.size() < 200; ++i) {
    const std::string name = queries[i % std::size(queries)];
    Json args = {{"repoPath", p}};
    if (name == "commit_graph") args["limit"] = 50;
    if (name == "file_diff") {
      args["path"] = file_name(i % kFiles);
      args["staged"] = false;
    }
    if (name == "reset_preflight") args["targetHash"] = base;
    calls.emplace_back(name, args);
  }
  ASSERT_EQ(calls.size(), 200u);

  // All at once: every call is handed to the dispatcher before the first answer is awaited.
  std::mutex mu;
  std::condition_variable cv;
  std::size_t answered = 0;
  for (auto& call : calls) {
    CommandResponder responder([&, slot = &call](bool resolved, std::string text) {
      std::lock_guard lock(mu);
      slot->answer = Answer{resolved, std::move(text)};
      ++answered;
      cv.notify_all();
    });
    ASSERT_TRUE(invoke_handler(CommandCall{call.name, call.args, false, responder}, client.app(),
                               client.runtime()));
  }
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(
        cv.wait_for(lock, std::chrono::minutes(5), [&] { return answered == calls.size(); }))
        << answered << " of " << calls.size() << " answered";
  }

  // Each answer against what happened.
  std::size_t staged_ok = 0, branches_ok = 0, commits_ok = 0, queries_ok = 0;
  std::set<std::string> commit_hashes;
  for (const auto& call : calls) {
    ASSERT_TRUE(call.answer) << call.name;
    const auto& answer = *call.answer;
    if (call.name == "stage_file") {
      const std::string path = call.args["path"];
      // Only this call stages this file: it is in the index exactly when the call says so.
      const std::string changed = "changed " + std::to_string(std::stoi(path.substr(1, 2))) + "\n";
      const bool in_index = repo.git({"show", ":" + path}) == changed;
      if (answer.resolved) {
        ++staged_ok;
        EXPECT_TRUE(in_index) << path << " answered staged but is not";
      } else {
        EXPECT_FALSE(in_index) << path << " answered not staged but is";
        EXPECT_NE(answer.text.find("index.lock"), std::string::npos) << answer.text;
      }
    } else if (call.name == "create_branch") {
      const std::string name = call.args["name"];
      const bool exists =
          repo.try_git({"rev-parse", "--verify", "-q", "refs/heads/" + name}).exit_code == 0;
      const Json result = Json::parse(answer.text, nullptr, false);
      ASSERT_TRUE(answer.resolved) << answer.text;
      EXPECT_EQ(result["success"] == true, exists) << answer.text;
      branches_ok += exists;
    } else if (call.name == "commit") {
      ASSERT_TRUE(answer.resolved) << answer.text;
      const Json result = Json::parse(answer.text);
      if (result["success"] == true) {
        ++commits_ok;
        const std::string after = result["data"]["after"];
        // The answer names a commit that is on a branch and holds as many files as it says. Which
        // branch is git's race: a create_branch running beside it may move HEAD to a new branch made
        // from the commit before, so "an ancestor of HEAD" would not hold.
        const std::string full = repo.git({"rev-parse", after});
        EXPECT_FALSE(repo.git({"for-each-ref", "--contains", after, "refs/heads/"}).empty())
            << after;
        const std::string files =
            repo.git({"diff-tree", "--no-commit-id", "--name-only", "-r", after});
        std::size_t count = 0;
        for (char c : files) count += c == '\n';
        EXPECT_EQ(result["data"]["files"], count) << answer.text;
        EXPECT_TRUE(commit_hashes.insert(full).second) << "two answers name one commit";
      } else {
        EXPECT_FALSE(result["raw_stderr"].get<std::string>().empty()) << answer.text;
      }
    } else if (call.name == "save_undo_history") {
      EXPECT_TRUE(answer.resolved) << answer.text;
    } else {
      EXPECT_TRUE(answer.resolved) << call.name << ": " << answer.text;
      queries_ok += answer.resolved;
    }
  }

  // Commits made, on whichever branches they landed, are exactly those answered.
  EXPECT_EQ(repo.git({"rev-list", "--count", "--branches", "^" + base}),
            std::to_string(commits_ok) + "\n");
  // The index is sound and no change is lost: every file still holds the user's change, and what is
  // neither committed nor staged is still in the working tree.
  EXPECT_EQ(repo.try_git({"fsck", "--strict"}).exit_code, 0) << repo.try_git({"fsck"}).err;
  EXPECT_EQ(repo.try_git({"status", "--porcelain"}).exit_code, 0);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(repo.read(file_name(i)), "changed " + std::to_string(i) + "\n");
    const std::string in_head = repo.git({"show", "HEAD:" + file_name(i)});
    const std::string in_index = repo.git({"show", ":" + file_name(i)});
    EXPECT_TRUE(in_head == in_index || in_index == "changed " + std::to_string(i) + "\n")
        << file_name(i);
  }
  EXPECT_EQ(repo.read("untracked.txt"), "the user's own\n");
  // The undo history holds one whole list of those saved.
  auto loaded = client.call("load_undo_history", {{"repoPath", p}});
  ASSERT_TRUE(loaded && loaded->resolved);
  const Json history = Json::parse(loaded->text);
  ASSERT_EQ(history.size(), 1u) << loaded->text;

  // Descriptors and threads back to their count (idle blocking threads end after a while).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (
      (testing::thread_count() > threads_before || testing::open_descriptor_count() > fds_before) &&
      std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_LE(testing::open_descriptor_count(), fds_before);
  EXPECT_LE(testing::thread_count(), threads_before);

  std::printf(
      "calls under load: %zu in flight at once, all answered (%zu staged, %zu branches, %zu "
      "commits, %zu queries)\n",
      calls.size(), staged_ok, branches_ok, commits_ok, queries_ok);
}

}  // namespace
}  // namespace quarvel
