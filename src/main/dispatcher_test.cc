/*
 * Checks which names the dispatcher takes, how an answer comes back, and in what order calls on
 * one repository run. A refused name shows as a false return with the responder left alone, while
 * an accepted one returns true and answers through the responder, which the tests join to a
 * future. The command table is checked on its own for the form of its rows. The last test puts a
 * logging script in place of git and replays its log to see which runs overlapped.
 */
#include "main/dispatcher.h"

#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "main/command_table.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

TEST(Dispatcher, RefusesEveryNameThatIsNotACommandExactly) {
  // Near misses: other case, blanks at either end, a letter missing or added, hyphens for
  // underscores. The last is 5 bytes, "pull" and a NUL; without the length it would shrink to
  // "pull".
  const std::string names[] = {
      "Pull",
      "PULL",
      "pull ",
      " pull",
      "plugin_pull",
      "pul",
      "abc",
      "",
      "check_git_availablE",
      "check_git_available ",
      "check-git-available",
      "has_conflict_markersx",
      "plugin:opener|open_url",
      std::string("pull\0", 5),
  };
  Runtime rt(2);
  const AppHandle app = AppHandle::from_environment();
  for (const auto& name : names) {
    // A refusal is told by the return value alone, and the caller makes the message with
    // command_not_found. A responder that ran as well would give the page two answers.
    bool answered = false;
    CommandResponder responder([&](bool, std::string) { answered = true; });
    EXPECT_FALSE(invoke_handler(CommandCall{name, Json::object(), false, responder}, app, rt))
        << name;
    EXPECT_FALSE(answered) << name;
  }
  EXPECT_EQ(command_not_found("Pull"), "Command Pull not found");
  // The name goes into the message as it came, so its own trailing blank and the one before "not"
  // make two.
  EXPECT_EQ(command_not_found("pull "), "Command pull  not found");
  EXPECT_EQ(command_not_found(""), "Command  not found");
}

TEST(Dispatcher, HandsAKnownCommandToItsEntryAndReturnsAtOnce) {
  Runtime rt(2);
  const AppHandle app = AppHandle::from_environment();
  std::promise<std::pair<bool, std::string>> answer;
  auto answered = answer.get_future();
  CommandResponder responder([&](bool ok, std::string text) { answer.set_value({ok, text}); });
  // check_git_available reads no argument, so even an array is fine.
  ASSERT_TRUE(
      invoke_handler(CommandCall{"check_git_available", Json::array(), false, responder}, app, rt));
  // The wait has a limit so that a lost answer fails the test instead of hanging it in get.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [ok, text] = answered.get();
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.rfind("{\"available\":true,\"version\":\"git version ", 0), 0u) << text;
}

TEST(CommandTable, NamesAreUniqueAndReachable) {
  // These two names are answered apart from the table of async commands. Seeding the set with them
  // makes a row that repeats either one fail as a duplicate.
  std::set<std::string_view> seen = {"check_tour_offered", "mark_tour_offered"};
  for (const auto& row : async_commands()) {
    EXPECT_TRUE(seen.insert(row.name).second) << row.name << " is listed twice";
    EXPECT_GE(row.name.size(), 4u) << row.name;
    EXPECT_LE(row.name.size(), 20u) << row.name;
    EXPECT_NE(row.entry, nullptr) << row.name;
    for (char c : row.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << row.name;
  }
}

// Calls that change a repository take turns on it, in the order they came; a query on it, and a
// change to another repository, start at once. A git on PATH logs when each run begins and ends and
// holds every add, commit and status for a moment, so that runs let loose would overlap.
TEST(Dispatcher, CallsThatChangeARepositoryTakeTurnsOnIt) {
  testing::TestRepo repo;
  testing::TestRepo other;
  // Just base.txt is committed. The other three files stay untracked, so the index and the commit
  // show exactly which stage_file calls ran before the commit.
  for (const auto* r : {&repo, &other}) {
    r->commit_file("base.txt", "base\n", "base");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) r->write(name, "changed\n");
  }
  testing::TempDir logs;
  const std::string log = (logs.path() / "runs.log").string();
  // The script finds the subcommand among its arguments and takes the second one as the repository
  // folder. Git runs as a child, not by exec, so the begin and end lines carry the same shell pid.
  // It is called by its full path, since a plain "git" would find this script again, and its exit
  // code is saved before the end line is written so that the caller still sees it.
  testing::FakeGitOnPath fake(
      "#!/bin/sh\n"
      "case \" $* \" in *\" add \"*) sub=add;; *\" commit \"*) sub=commit;; *\" status \"*) "
      "sub=status;;"
      " *) sub=;; esac\n"
      "[ -n \"$sub\" ] && echo \"begin $$ $2 $sub\" >> '" +
      log +
      "' && sleep 0.4\n"
      "/usr/bin/git \"$@\"; code=$?\n"
      "[ -n \"$sub\" ] && echo \"end $$ $2 $sub\" >> '" +
      log +
      "'\n"
      "exit $code\n");
  Runtime rt(4);
  const AppHandle app = AppHandle::from_environment();
  // The second call spells the same folder with a trailing slash and must still wait its turn with
  // the others. The status and the call on the other repository come late in the list, so they
  // overlap a change only if they skip the queue.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"stage_file", {{"repoPath", repo.str()}, {"path", "a.txt"}}},
      {"stage_file", {{"repoPath", repo.str() + "/"}, {"path", "b.txt"}}},
      {"commit", {{"repoPath", repo.str()}, {"message", "two files"}}},
      {"stage_file", {{"repoPath", repo.str()}, {"path", "c.txt"}}},
      {"status", {{"repoPath", repo.str()}}},
      {"stage_file", {{"repoPath", other.str()}, {"path", "a.txt"}}},
  };
  std::vector<std::future<std::pair<bool, std::string>>> answers;
  std::vector<std::shared_ptr<std::promise<std::pair<bool, std::string>>>> promises;
  for (const auto& [name, args] : calls) {
    // The responder holds its own share of the promise, because the answer can arrive after this
    // turn of the loop has ended.
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    answers.push_back(promise->get_future());
    CommandResponder responder([promise](bool ok, std::string text) {
      promise->set_value({ok, std::move(text)});
    });
    ASSERT_TRUE(invoke_handler(CommandCall{name, args, false, responder}, app, rt));
  }
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto [ok, text] = answer.get();
    EXPECT_TRUE(ok) << text;
  }

  // The log in time order: "begin|end PID REPO add|commit|status".
  std::vector<std::string> order;           // this repository's changes, as they began
  std::map<std::string, std::string> open;  // pid -> what runs: "change", "query" or "other"
  bool query_beside_a_change = false, other_beside_a_change = false;
  std::istringstream lines(testing::read_file(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string what, pid, path, sub;
    words >> what >> pid >> path >> sub;
    // Dropping the pid at its end line leaves in open just the runs still going on when the next
    // one begins.
    if (what == "end") {
      open.erase(pid);
      continue;
    }
    // The script logs the folder as it was given, so both spellings count as this repository.
    const bool ours = path == repo.str() || path == repo.str() + "/";
    const std::string run = !ours ? "other" : sub == "status" ? "query" : "change";
    for (const auto& [p, beside] : open) {
      EXPECT_FALSE(run == "change" && beside == "change") << sub << " began beside another change";
      // Either run may have begun first, so both orders count. With "begin 10 REPO add" and then
      // "begin 11 REPO status", open holds 10 as a change when the query arrives, and the flag is
      // set.
      if ((run == "query" && beside == "change") || (run == "change" && beside == "query")) {
        query_beside_a_change = true;
      }
      if ((run == "other" && beside == "change") || (run == "change" && beside == "other")) {
        other_beside_a_change = true;
      }
    }
    if (run == "change") order.push_back(sub);
    open[pid] = run;
  }
  // This is the order of the calls above without the status and the other repository: a.txt,
  // b.txt, the commit, c.txt. If the last add ran before the commit, c.txt would end up in it.
  EXPECT_EQ(order, (std::vector<std::string>{"add", "add", "commit", "add"}))
      << testing::read_file(log);
  EXPECT_TRUE(query_beside_a_change) << "the status waited for a change";
  EXPECT_TRUE(other_beside_a_change)
      << "another repository's change waited: " << testing::read_file(log);
  // The commit holds what was staged before it; what was staged after it is staged still.
  EXPECT_EQ(repo.git({"diff-tree", "--no-commit-id", "--name-only", "-r", "HEAD"}),
            "a.txt\nb.txt\n");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "c.txt\n");
}

}  // namespace
}  // namespace quarvel
