#include "undo_history/undo_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "git/commands/branches.h"
#include "git/commands/commit.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"
#include "git/commands/stashes.h"
#include "support/git_fixture.h"
#include "support/history_fixture.h"

namespace quarvel {
namespace {

using testing::RemoteSet;
using testing::TestRepo;
namespace fs = std::filesystem;

std::string line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The entry the page records from an action's answer: the undo target in full and what the action
// left.
Json recorded(const char* kind, const GitResult& result) {
  Json action = {{"kind", kind},
                 {"targetHash", result.data.value("beforeHash", Json(nullptr))},
                 {"branch", result.data["left"]["branch"]},
                 {"head", result.data["left"]["head"]}};
  if (result.data.contains("mode")) action["mode"] = result.data["mode"];
  return action;
}

GitResult commit_now(const TestRepo& repo, const std::string& file, const std::string& message) {
  repo.write(file, message + "\n");
  repo.git({"add", file});
  auto made = commit_blocking(repo.str(), message);
  EXPECT_TRUE(made && made->outcome == GitOutcome::success);
  return *made;
}

std::vector<std::string> subjects(const UndoCheck& check) {
  std::vector<std::string> out;
  for (const auto& c : check.commits) out.push_back(c.subject);
  return out;
}

// Each row: a repository where an action was recorded and then something else happened; what the
// check says, and that an undo runs only against the state it was checked in.
TEST(UndoCheck, HistoryUndosNameWhatElseTheyTakeOrRefuse) {
  // commit X, then merge a branch: the undo also takes the merge and the branch's commit.
  {
    TestRepo repo;
    repo.commit_file("base.txt", "b\n", "base");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.commit_file("f.txt", "f\n", "feature work");
    repo.git({"checkout", "-q", "main"});
    const std::string parent = repo.head();
    const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
    repo.git({"merge", "-q", "--no-ff", "-m", "merge feature", "feature"});
    auto check = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::changed);
    EXPECT_TRUE(check->recorded);
    EXPECT_EQ(check->branch, "main");
    EXPECT_EQ(subjects(*check), (std::vector<std::string>{"merge feature", "feature work"}));
    EXPECT_EQ(check->commit_count, 2u);

    // A commit made after the check: the confirmed state is gone, nothing runs.
    const std::string confirmed = check->state;
    repo.commit_file("late.txt", "l\n", "late");
    const std::string late = repo.head();
    auto moved = run_undo_blocking(repo.str(), action, confirmed);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->outcome, GitOutcome::failed);
    EXPECT_EQ(moved->raw_stderr, std::string(kUndoMovedText));
    EXPECT_EQ(moved->data["refusal"], "moved");
    EXPECT_EQ(repo.head(), late);

    auto again = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->commit_count, 3u);
    auto done = run_undo_blocking(repo.str(), action, again->state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->outcome, GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_EQ(done->command, "git reset --soft " + parent);
    EXPECT_EQ(repo.head(), parent);
  }
  // commit on main, then switch to a branch of its own: refused, the branch untouched.
  {
    TestRepo repo;
    repo.commit_file("base.txt", "b\n", "base");
    const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.commit_file("f1.txt", "1\n", "f one");
    const std::string tip = repo.commit_file("f2.txt", "2\n", "f two");
    auto check = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::blocked);
    EXPECT_EQ(check->reason,
              "this undo belongs to main, and feature is checked out now. switch back to main "
              "first, then undo.");
    auto refused = run_undo_blocking(repo.str(), action, check->state);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->data["refusal"], "blocked");
    EXPECT_EQ(repo.head(), tip);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  }
  // The commit is undone by hand: nothing left to undo.
  {
    TestRepo repo;
    repo.commit_file("base.txt", "b\n", "base");
    const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
    repo.git({"reset", "-q", "--hard", "HEAD~1"});
    auto check = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::stale);
    EXPECT_EQ(check->reason, "that commit is no longer on main, so there's nothing to undo.");
    repo.commit_file("other.txt", "o\n", "other");
    auto gone = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_EQ(gone->status, UndoStatus::stale);
  }
  // Nothing since: ready, and the undo runs.
  {
    TestRepo repo;
    const std::string parent = repo.commit_file("base.txt", "b\n", "base");
    const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
    auto check = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::ready);
    EXPECT_TRUE(check->commits.empty());
    auto done = run_undo_blocking(repo.str(), action, check->state);
    ASSERT_TRUE(done && done->outcome == GitOutcome::success);
    EXPECT_EQ(repo.head(), parent);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "A  x.txt\n");
  }
}

// Removes a loose object from the repository, as a damaged or half-copied repository lacks it.
void drop_object(const TestRepo& repo, const std::string& hash) {
  ASSERT_TRUE(fs::remove(repo.path() / ".git" / "objects" / hash.substr(0, 2) / hash.substr(2)))
      << hash;
}

// A query of the check that fails tells nothing about the repository: the check fails with git's
// reason instead of reading the failure as "no commits", "not on the branch", "no stash" or "no
// changes", and the undo runs nothing.
TEST(UndoCheck, AQueryThatFailsFailsTheCheckWithGitsReason) {
  struct Row {
    const char* name;
    // Records an action in the repository, then damages it; answers the action.
    std::function<Json(const TestRepo&)> prepare;
    const char* reason;  // in git's error text
  };
  // A commit on main, then work merged from a branch started before it: the branch's commits are
  // what the undo would take besides the commit.
  const auto commit_then_merge = [](const TestRepo& repo, bool graph_first) {
    const std::string start = repo.commit_file("base.txt", "b\n", "base");
    repo.commit_file("p.txt", "p\n", "parent");
    Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
    repo.commit_file("y.txt", "y\n", "after x");
    if (graph_first) repo.git({"commit-graph", "write", "--reachable"});
    repo.git({"checkout", "-q", "-b", "side", start});
    const std::string q = repo.commit_file("q.txt", "q\n", "side one");
    const std::string s = repo.commit_file("s.txt", "s\n", "side two");
    repo.git({"checkout", "-q", "main"});
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    return std::tuple{action, q, s};
  };
  const Row rows[] = {
      // The commit-graph file answers whether the commit is on main; counting the commits then
      // needs a side commit that is missing.
      {"the count of the commits the undo takes",
       [&](const TestRepo& repo) {
         auto [action, q, s] = commit_then_merge(repo, true);
         drop_object(repo, q);
         return action;
       },
       "Could not read"},
      // With the whole history in the graph file, the count is read from it; the subjects are not.
      {"the subjects of those commits",
       [&](const TestRepo& repo) {
         auto [action, q, s] = commit_then_merge(repo, false);
         repo.git({"commit-graph", "write", "--reachable"});
         drop_object(repo, s);
         return action;
       },
       "cannot read commit object"},
      // git's merge-base says "not an ancestor" (status 1) with an error when it can't read.
      {"whether the commit is still on main",
       [&](const TestRepo& repo) {
         auto [action, q, s] = commit_then_merge(repo, false);
         drop_object(repo, s);
         return action;
       },
       "Could not read"},
      // The undone stash is there, below an entry the list can't read.
      {"the stash list",
       [](const TestRepo& repo) {
         repo.commit_file("a.txt", "a\n", "first");
         repo.write("a.txt", "one\n");
         repo.git({"stash", "-q"});
         const Json action = {{"kind", "stash"},
                              {"stashCommit", line(repo.git({"rev-parse", "refs/stash"}))}};
         repo.write("a.txt", "two\n");
         repo.git({"stash", "-q"});
         drop_object(repo, line(repo.git({"rev-parse", "refs/stash"})));
         return action;
       },
       "bad object"},
      // A status that can't read the index must not pass for a clean tree before a hard reset.
      {"the status before a hard undo",
       [](const TestRepo& repo) {
         const std::string from = repo.commit_file("a.txt", "a\n", "first");
         repo.commit_file("b.txt", "b\n", "second");
         auto reset = hard_reset_to_blocking(repo.str(), from);
         EXPECT_TRUE(reset && reset->outcome == GitOutcome::success);
         const Json action = recorded("reset", *reset);
         testing::write_file(repo.path() / ".git" / "index", "not an index");
         return action;
       },
       "index file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestRepo repo;
    const Json action = row.prepare(repo);
    const std::string head = repo.head();
    auto check = check_undo_blocking(repo.str(), action);
    if (check) {
      ADD_FAILURE() << "status " << static_cast<int>(check->status) << ": " << check->reason;
      continue;
    }
    EXPECT_NE(check.error().find(row.reason), std::string::npos) << check.error();
    auto undo = run_undo_blocking(repo.str(), action, "ready\nmain\n" + head + "\n ");
    ASSERT_FALSE(undo) << undo->command << ": " << undo->raw_stderr.value_or("");
    EXPECT_EQ(repo.head(), head);
  }
}

TEST(UndoCheck, APullUndoNamesALaterCommitAndAHardResetUndoStaysOnItsBranch) {
  RemoteSet r;
  const std::string start = r.b.head();
  r.commit_and_push(r.a, "one.txt", "1\n", "one");
  r.commit_and_push(r.a, "two.txt", "2\n", "two");
  auto pulled = pull_blocking(r.b.str());
  ASSERT_TRUE(pulled && pulled->outcome == GitOutcome::success);
  const Json action = recorded("pull", *pulled);
  EXPECT_EQ(action["targetHash"], start);
  r.b.commit_file("new.txt", "mine\n", "my new file");

  auto check = check_undo_blocking(r.b.str(), action);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->status, UndoStatus::changed);
  EXPECT_EQ(subjects(*check), (std::vector<std::string>{"my new file"}));

  // On another branch the hard reset would land there: refused.
  r.b.git({"checkout", "-q", "-b", "side"});
  auto elsewhere = check_undo_blocking(r.b.str(), action);
  ASSERT_TRUE(elsewhere) << elsewhere.error();
  EXPECT_EQ(elsewhere->status, UndoStatus::blocked);
  r.b.git({"checkout", "-q", "main"});

  // Uncommitted work blocks a hard undo before anything runs.
  r.b.write("one.txt", "edited\n");
  auto dirty = check_undo_blocking(r.b.str(), action);
  ASSERT_TRUE(dirty) << dirty.error();
  EXPECT_EQ(dirty->status, UndoStatus::blocked);
  EXPECT_EQ(dirty->reason, std::string(kUncommittedChangesText));
  r.b.git({"checkout", "--", "one.txt"});

  auto confirmed = check_undo_blocking(r.b.str(), action);
  ASSERT_TRUE(confirmed) << confirmed.error();
  auto done = run_undo_blocking(r.b.str(), action, confirmed->state);
  ASSERT_TRUE(done && done->outcome == GitOutcome::success) << done->raw_stderr.value_or("");
  EXPECT_EQ(r.b.head(), start);
}

// Entries written before they recorded what their action left: the checks that can be made, and
// every commit the undo takes is named.
TEST(UndoCheck, AnEntryWithoutWhatItsActionLeftListsEverythingItTakes) {
  TestRepo repo;
  const std::string target = repo.commit_file("base.txt", "b\n", "base");
  repo.commit_file("x.txt", "x\n", "commit x");
  repo.commit_file("y.txt", "y\n", "commit y");
  const Json old = {{"kind", "commit"}, {"targetHash", target.substr(0, 7)}};
  auto check = check_undo_blocking(repo.str(), old);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->status, UndoStatus::changed);
  EXPECT_FALSE(check->recorded);
  EXPECT_EQ(subjects(*check), (std::vector<std::string>{"commit y", "commit x"}));

  // A tag named like the short hash, on another commit: the hash is still the object.
  repo.git({"tag", target.substr(0, 7), "HEAD"});
  auto done = run_undo_blocking(repo.str(), old, check->state);
  ASSERT_TRUE(done && done->outcome == GitOutcome::success) << done->raw_stderr.value_or("");
  EXPECT_EQ(done->command, "git reset --soft " + target);
  EXPECT_EQ(repo.head(), target);

  const Json unknown = {{"kind", "commit"},
                        {"targetHash", "0123456789abcdef0123456789abcdef01234567"}};
  auto gone = check_undo_blocking(repo.str(), unknown);
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_EQ(gone->status, UndoStatus::stale);

  for (const Json& bad : {Json("commit"), Json{{"kind", "teleport"}}, Json{{"kind", "pull"}},
                          Json{{"kind", "pull"}, {"targetHash", "--hard"}}}) {
    auto unreadable = check_undo_blocking(repo.str(), bad);
    ASSERT_TRUE(unreadable) << unreadable.error();
    EXPECT_EQ(unreadable->status, UndoStatus::stale) << bad.dump();
  }
}

TEST(UndoCheck, AStashUndoPopsExactlyItsOwnEntry) {
  TestRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.commit_file("b.txt", "1\n", "more");
  repo.write("a.txt", "older\n");
  auto older = stash_blocking(repo.str(), std::string("older"), std::nullopt);
  ASSERT_TRUE(older && older->data["entryMade"] == true);
  repo.write("b.txt", "newer\n");
  auto newer = stash_blocking(repo.str(), std::string("newer"), std::nullopt);
  ASSERT_TRUE(newer && newer->data["entryMade"] == true);
  const Json action = {{"kind", "stash"}, {"stashCommit", older->data["stashCommit"]}};

  auto check = check_undo_blocking(repo.str(), action);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->status, UndoStatus::ready);
  EXPECT_EQ(check->stash_ref, "stash@{1}");
  EXPECT_EQ(check->stash_message, "On main: older");
  auto done = run_undo_blocking(repo.str(), action, check->state);
  ASSERT_TRUE(done && done->outcome == GitOutcome::success) << done->raw_stderr.value_or("");
  EXPECT_EQ(done->command, "git stash pop stash@{1}");
  EXPECT_EQ(repo.read("a.txt"), "older\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: newer\n");

  // Popped again from elsewhere: gone, and a second undo refuses without touching the newer one.
  auto gone = check_undo_blocking(repo.str(), action);
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_EQ(gone->status, UndoStatus::stale);
  EXPECT_EQ(gone->reason, std::string(kStashGoneText));
  auto twice = run_undo_blocking(repo.str(), action, check->state);
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->data["refusal"], "stale");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: newer\n");

  // An entry without its commit names the newest entry, the one it would pop.
  auto old = check_undo_blocking(repo.str(), Json{{"kind", "stash"}});
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(old->status, UndoStatus::changed);
  EXPECT_EQ(old->stash_message, "On main: newer");
}

TEST(UndoCheck, StashAnswersSayWhetherAnEntryWasMade) {
  TestRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "2\n");
  auto made = stash_blocking(repo.str(), std::nullopt, std::nullopt);
  ASSERT_TRUE(made) << made.error();
  const std::string entry = line(repo.git({"rev-parse", "refs/stash"}));
  EXPECT_EQ(made->data["stashCommit"], entry);

  // Only a submodule's changes: git stashes nothing and says so.
  TestRepo sub;
  sub.commit_file("s.txt", "1\n", "sub");
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.str(), "sub"});
  repo.git({"commit", "-q", "-m", "add sub"});
  testing::write_file(repo.path() / "sub" / "s.txt", "changed\n");
  testing::run_command({"git", "-C", (repo.path() / "sub").string(), "commit", "-qam", "moved"});
  auto none = stash_blocking(repo.str(), std::nullopt, std::nullopt);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->data["entryMade"], false);
  EXPECT_EQ(none->data["stashCommit"], nullptr);
  EXPECT_EQ(none->data["files"], 0);
  EXPECT_EQ(line(repo.git({"rev-parse", "refs/stash"})), entry);
}

TEST(UndoCheck, APushUndoRevertsExactlyThePushedCommits) {
  // Later commits on top: the two pushed are reverted, the later one named and nothing pushed.
  {
    RemoteSet r;
    const std::string upstream = r.a.head();
    r.a.commit_file("one.txt", "1\n", "one");
    r.a.commit_file("two.txt", "2\n", "two");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    const Json action = recorded("push", *pushed);
    EXPECT_EQ(action["targetHash"], upstream);
    const std::string remote_tip = line(r.bare.git({"rev-parse", "main"}));
    r.a.commit_file("c.txt", "c\n", "local c");

    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::changed);
    EXPECT_EQ(subjects(*check), (std::vector<std::string>{"local c"}));
    auto done = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(done && done->outcome == GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_EQ(done->data["pushed"], false);
    EXPECT_EQ(done->data["commits"], 2);
    EXPECT_TRUE(r.a.read("c.txt") == "c\n");
    EXPECT_FALSE(fs::exists(r.a.path() / "one.txt"));
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), remote_tip);
  }
  // Nothing on top: reverted and pushed.
  {
    RemoteSet r;
    r.a.commit_file("one.txt", "1\n", "one");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    const Json action = recorded("push", *pushed);
    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check && check->status == UndoStatus::ready);
    auto done = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(done && done->outcome == GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_EQ(done->data["pushed"], true);
    EXPECT_TRUE(done->command.ends_with(" && git push")) << done->command;
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), r.a.head());
  }
  // A later commit that conflicts with the revert: the revert stops and answers the conflict.
  {
    RemoteSet r;
    const std::string upstream = r.a.head();
    r.a.commit_file("one.txt", "1\n", "one");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    const Json action = recorded("push", *pushed);
    r.a.commit_file("one.txt", "1 and more\n", "edit one");
    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check) << check.error();
    auto done = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->outcome, GitOutcome::conflict);
    EXPECT_EQ(done->data["target"], upstream);
    EXPECT_TRUE(fs::exists(r.a.path() / ".git" / "REVERT_HEAD"));
  }
}

// The undos that write the working tree from another commit, with an ignored file the user wrote
// where that commit has one: the check blocks and names it, and the undo refuses and leaves it.
TEST(UndoCheck, UndosThatWriteTheTreeNeverWriteOverAnIgnoredFile) {
  struct Row {
    const char* name;
    // Makes the action on a repository whose HEAD ignores config.local; returns the stored action.
    std::function<Json(const TestRepo&)> act;
  };
  // base <- older (tracks config.local) <- main (stops tracking it and ignores it)
  const auto history = [](const TestRepo& repo) {
    repo.commit_file("a.txt", "a\n", "base");
    repo.commit_file("config.local", "committed\n", "track config");
    repo.git({"branch", "old"});
    repo.git({"rm", "-q", "--cached", "config.local"});
    fs::remove(repo.path() / "config.local");
    repo.write(".gitignore", "config.local\n");
    repo.git({"add", ".gitignore"});
    repo.git({"commit", "-q", "-m", "stop tracking"});
  };
  const Row rows[] = {
      {"switchBranch",
       [&](const TestRepo& repo) {
         history(repo);
         repo.git({"checkout", "-q", "old"});
         auto switched = switch_branch_blocking(repo.str(), "main");
         EXPECT_TRUE(switched && switched->outcome == GitOutcome::success);
         return Json{{"kind", "switchBranch"},
                     {"targetBranch", switched->data["before"]},
                     {"branch", switched->data["left"]["branch"]},
                     {"head", switched->data["left"]["head"]}};
       }},
      {"createBranch, its start point moved on to a commit that tracks the file",
       [&](const TestRepo& repo) {
         history(repo);
         auto created = create_branch_blocking(repo.str(), "fresh", "main");
         EXPECT_TRUE(created && created->outcome == GitOutcome::success);
         const std::string retrack =
             line(repo.git({"commit-tree", "old^{tree}", "-p", "main", "-m", "track it again"}));
         repo.git({"update-ref", "refs/heads/main", retrack});
         return Json{{"kind", "createBranch"},
                     {"name", "fresh"},
                     {"startPoint", "main"},
                     {"branch", created->data["left"]["branch"]},
                     {"head", created->data["left"]["head"]}};
       }},
      {"stash of a file added",
       [&](const TestRepo& repo) {
         history(repo);
         repo.write("config.local", "stashed\n");
         repo.git({"add", "-f", "config.local"});
         repo.git({"stash", "push", "-q"});
         return Json{{"kind", "stash"},
                     {"stashCommit", line(repo.git({"rev-parse", "refs/stash"}))}};
       }},
  };
  for (const Row& row : rows) {
    TestRepo repo;
    const Json action = row.act(repo);
    auto free = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(free) << row.name << ": " << free.error();
    EXPECT_NE(free->status, UndoStatus::blocked) << row.name << ": " << free->reason;
    repo.write("config.local", "mine\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "") << row.name;

    auto check = check_undo_blocking(repo.str(), action);
    ASSERT_TRUE(check) << row.name << ": " << check.error();
    EXPECT_EQ(check->status, UndoStatus::blocked) << row.name;
    EXPECT_EQ(check->reason, untracked_in_the_way_text({"config.local"})) << row.name;
    const std::string head = repo.head();
    auto run = run_undo_blocking(repo.str(), action, check->state);
    ASSERT_TRUE(run) << row.name << ": " << run.error();
    EXPECT_EQ(run->outcome, GitOutcome::failed) << row.name;
    EXPECT_EQ(run->data["refusal"], "blocked") << row.name;
    EXPECT_EQ(repo.read("config.local"), "mine\n") << row.name;
    EXPECT_EQ(repo.head(), head) << row.name;
  }

  // A push undo reverts the pushed commits, which would write back the file they stopped tracking.
  RemoteSet r;
  r.a.commit_file("config.local", "committed\n", "track config");
  ASSERT_TRUE(push_blocking(r.a.str()));
  r.a.git({"rm", "-q", "--cached", "config.local"});
  fs::remove(r.a.path() / "config.local");
  r.a.write(".gitignore", "config.local\n");
  r.a.git({"add", ".gitignore"});
  r.a.git({"commit", "-q", "-m", "stop tracking"});
  auto pushed = push_blocking(r.a.str());
  ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
  const Json action = recorded("push", *pushed);
  r.a.write("config.local", "mine\n");
  auto check = check_undo_blocking(r.a.str(), action);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->status, UndoStatus::blocked);
  EXPECT_EQ(check->reason, untracked_in_the_way_text({"config.local"}));
  const std::string remote_tip = line(r.bare.git({"rev-parse", "main"}));
  auto run = run_undo_blocking(r.a.str(), action, check->state);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->outcome, GitOutcome::failed);
  EXPECT_EQ(r.a.read("config.local"), "mine\n");
  EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), remote_tip);
}

TEST(HardResetTo, RefusesToOverwriteFilesStatusDoesNotShow) {
  struct Row {
    const char* name;
    bool hide_untracked;  // status.showUntrackedFiles=no
    const char* ignore;   // .gitignore written in the newer commit, or null
    const char* on_disk;  // the file written after it
    const char* listed;   // the path named in the refusal, or null when the reset runs
  };
  const Row rows[] = {
      {"ignored file the older commit tracked", false, "config.local\n", "config.local",
       "config.local"},
      {"untracked file hidden by configuration", true, nullptr, "config.local", "config.local"},
      {"file where the older commit has a folder", true, nullptr, "conf", "conf"},
      {"unrelated ignored file", false, "build.log\n", "build.log", nullptr},
  };
  for (const auto& row : rows) {
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("conf/x.txt", "x\n");
    repo.git({"add", "conf"});
    const std::string older = repo.commit_file("config.local", "committed\n", "track config");
    repo.git({"rm", "-q", "--cached", "config.local"});
    repo.git({"rm", "-q", "-r", "conf"});
    fs::remove(repo.path() / "config.local");
    if (row.ignore) repo.write(".gitignore", row.ignore);
    if (row.ignore) repo.git({"add", ".gitignore"});
    repo.git({"commit", "-q", "-m", "stop tracking"});
    if (row.hide_untracked) repo.git({"config", "status.showUntrackedFiles", "no"});
    repo.write(row.on_disk, "mine\n");

    auto r = hard_reset_to_blocking(repo.str(), older);
    ASSERT_TRUE(r) << r.error();
    if (row.listed == nullptr) {
      EXPECT_EQ(r->outcome, GitOutcome::success) << row.name << r->raw_stderr.value_or("");
      continue;
    }
    EXPECT_EQ(r->outcome, GitOutcome::failed) << row.name;
    EXPECT_EQ(r->raw_stderr, std::string(kUntrackedInTheWayText) + row.listed + ". " +
                                 std::string(kMoveThemFirstText))
        << row.name;
    EXPECT_EQ(repo.read(row.on_disk), "mine\n") << row.name;
  }
}

}  // namespace
}  // namespace quarvel
