#include "undo_history/undo_check.h"
#include "undo_history/undo_run.h"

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
  if (result.data.contains("pushedTo")) action["pushedTo"] = result.data["pushedTo"];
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

// With log.showSignature set, git prints each signed commit's check before its line: the commits
// the undo also takes are still named by their own hashes and subjects.
TEST(UndoCheck, SignedCommitsAreListedAsThemselvesWhenGitShowsSignatures) {
  TestRepo repo;
  repo.commit_file("base.txt", "b\n", "base");
  const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
  testing::sign_and_show_signatures(repo);
  repo.write("s.txt", "s\n");
  repo.git({"add", "s.txt"});
  repo.git({"commit", "-q", "-S", "-m", "signed later"});
  ASSERT_NE(repo.git({"log", "-1", "--format=%H"}).find("Good signature"), std::string::npos);

  auto check = check_undo_blocking(repo.str(), action);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->status, UndoStatus::changed);
  ASSERT_EQ(check->commits.size(), 1u);
  EXPECT_EQ(check->commits[0].hash, repo.head());
  EXPECT_EQ(check->commits[0].subject, "signed later");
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
    EXPECT_TRUE(done->command.ends_with(" && git push origin refs/heads/main:refs/heads/main"))
        << done->command;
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

const char* status_text(UndoStatus status) {
  switch (status) {
    case UndoStatus::ready: return "ready";
    case UndoStatus::changed: return "changed";
    case UndoStatus::blocked: return "blocked";
    case UndoStatus::stale: return "stale";
  }
  return "?";
}

// A commit of the empty tree and no parent, written as it stands. "start 6629" and "start 27462"
// give two whose hashes share their first seven characters (3ec395a).
std::string write_root_commit(const TestRepo& repo, const std::string& message) {
  testing::run_command({"git", "-C", repo.str(), "hash-object", "-t", "tree", "-w", "--stdin"});
  const std::string body =
      "tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\n"
      "author Quarvel Test <test@quarvel.invalid> 1700000000 +0000\n"
      "committer Quarvel Test <test@quarvel.invalid> 1700000000 +0000\n\n" +
      message + "\n";
  return line(
      testing::run_command(
          {"git", "-C", repo.str(), "hash-object", "-t", "commit", "-w", "--stdin"}, {}, body)
          .out);
}

// The user's clone (r.a), a teammate's (r.b), their shared remote, and a second remote.
struct Scene {
  RemoteSet r;
  TestRepo other{true};
};

struct Expect {
  Json action;
  std::string reason;  // the check's, and the run's refusal's
};

// Each case: what the user did and what happened since; the check's status and reason, and beside
// them what the run does with the state the check gave: a refusal with the same reason that
// changes nothing (here or on either remote), or the undo.
TEST(UndoCheck, EachCaseAnswersItsStatusAndReasonAndTheRunAgrees) {
  struct Row {
    const char* name;
    UndoStatus status;
    std::function<Expect(Scene&)> prepare;
    std::uint32_t already_pushed = 0;
    // After an undo that ran: what it left.
    std::function<void(const Scene&, const Expect&)> undone = nullptr;
  };
  // A push to the user's fork (origin), after which the branch was set to follow the main project.
  const auto push_to_fork = [](Scene& s) {
    RemoteSet& r = s.r;
    r.a.git({"remote", "add", "upstream", s.other.str()});
    r.a.git({"push", "-q", "upstream", "main"});
    r.a.commit_file("fork.txt", "fork only\n", "fork only");
    auto pushed = push_blocking(r.a.str());
    EXPECT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    r.a.git({"fetch", "-q", "upstream"});
    r.a.git({"branch", "-q", "--set-upstream-to=upstream/main"});
    return recorded("push", *pushed);
  };
  const Row rows[] = {
      {"a commit amended since, the old commit pruned by git's housekeeping", UndoStatus::stale,
       [](Scene& s) {
         const TestRepo& repo = s.r.a;
         const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
         repo.git({"commit", "-q", "--amend", "-m", "commit x, amended"});
         repo.git({"reflog", "expire", "--expire=now", "--all"});
         repo.git({"gc", "-q", "--prune=now"});
         const std::string left = action["head"];
         return Expect{action, "the commit this action left (" + left.substr(0, 7) +
                                   ") isn't in this repository any more, so there's nothing to "
                                   "undo."};
       }},
      {"a 7-character target that now stands for two commits, settled by the commit on it",
       UndoStatus::ready,
       [](Scene& s) {
         const TestRepo& repo = s.r.a;
         const std::string start = write_root_commit(repo, "start 6629");
         EXPECT_EQ(write_root_commit(repo, "start 27462").substr(0, 7), start.substr(0, 7));
         repo.git({"reset", "-q", "--hard", start});
         Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
         action["targetHash"] = start.substr(0, 7);
         return Expect{action, ""};
       },
       0,
       [](const Scene& s, const Expect& e) {
         EXPECT_TRUE(s.r.a.head().starts_with(std::string(e.action["targetHash"])));
         EXPECT_EQ(s.r.a.git({"log", "-1", "--format=%s"}), "start 6629\n");
       }},
      {"the same short target in an entry without the commit made on it", UndoStatus::blocked,
       [](Scene& s) {
         const TestRepo& repo = s.r.a;
         const std::string start = write_root_commit(repo, "start 6629");
         write_root_commit(repo, "start 27462");
         repo.git({"reset", "-q", "--hard", start});
         commit_now(repo, "x.txt", "commit x");
         return Expect{{{"kind", "commit"}, {"targetHash", start.substr(0, 7)}},
                       "3ec395a, the commit this undo goes back to, is a short hash that now "
                       "stands for more than one commit here, so the undo can't tell which one it "
                       "means."};
       }},
      {"a commit on a branch renamed since", UndoStatus::ready,
       [](Scene& s) {
         const TestRepo& repo = s.r.a;
         const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
         repo.git({"branch", "-m", "main", "trunk"});
         return Expect{action, ""};
       },
       0,
       [](const Scene& s, const Expect& e) {
         EXPECT_EQ(s.r.a.git({"symbolic-ref", "HEAD"}), "refs/heads/trunk\n");
         EXPECT_EQ(s.r.a.head(), e.action["targetHash"]);
       }},
      {"a commit made on a detached HEAD, now on main", UndoStatus::blocked,
       [](Scene& s) {
         const TestRepo& repo = s.r.a;
         repo.git({"checkout", "-q", "--detach"});
         const Json action = recorded("commit", commit_now(repo, "x.txt", "commit x"));
         const std::string made = action["head"];
         repo.git({"checkout", "-q", "main"});
         repo.git({"merge", "-q", "--ff-only", made});
         const std::string c = made.substr(0, 7);
         return Expect{action, "this undo belongs to a detached HEAD at " + c +
                                   ", and main is checked out now. check out " + c +
                                   " first, then undo."};
       }},
      {"a commit pushed since: the undo takes it off the shared history", UndoStatus::ready,
       [](Scene& s) {
         const Json action = recorded("commit", commit_now(s.r.a, "x.txt", "commit x"));
         EXPECT_TRUE(push_blocking(s.r.a.str()));
         return Expect{action, ""};
       },
       1},
      {"a new branch with a commit of its own", UndoStatus::blocked,
       [](Scene& s) {
         const TestRepo& repo = s.r.a;
         auto created = create_branch_blocking(repo.str(), "fresh", "main");
         EXPECT_TRUE(created && created->outcome == GitOutcome::success);
         const Json action = {{"kind", "createBranch"},
                              {"name", "fresh"},
                              {"startPoint", "main"},
                              {"branch", created->data["left"]["branch"]},
                              {"head", created->data["left"]["head"]}};
         repo.commit_file("f.txt", "f\n", "work on fresh");
         return Expect{action, own_commits_text("fresh", 1)};
       }},
      {"a push whose commits were force-pushed away, and fetched", UndoStatus::stale,
       [](Scene& s) {
         RemoteSet& r = s.r;
         r.a.commit_file("secret.txt", "password\n", "add config");
         auto pushed = push_blocking(r.a.str());
         EXPECT_TRUE(pushed && pushed->outcome == GitOutcome::success);
         r.b.git({"pull", "-q"});
         r.b.git({"reset", "-q", "--hard", "HEAD~1"});
         r.b.git({"push", "-q", "--force"});
         r.a.git({"fetch", "-q"});
         return Expect{recorded("push", *pushed),
                       "origin/main no longer holds the commits you pushed, so there's nothing "
                       "on the remote to undo."};
       }},
      {"a push to the fork, the branch following the main project since", UndoStatus::blocked,
       [&](Scene& s) {
         return Expect{push_to_fork(s),
                       "main now follows upstream/main, but this push went to origin/main. set "
                       "its upstream back to origin/main first, then undo."};
       }},
      {"the same push recorded before entries kept where a push went", UndoStatus::blocked,
       [&](Scene& s) {
         Json action = push_to_fork(s);
         action.erase("pushedTo");
         return Expect{action,
                       "upstream/main doesn't hold the commits you pushed. if they went to another "
                       "branch, set main's upstream back to it first, then undo."};
       }},
      {"a push holding a merge of what the remote already had", UndoStatus::blocked,
       [](Scene& s) {
         RemoteSet& r = s.r;
         r.commit_and_push(r.b, "theirs.txt", "t\n", "theirs");
         r.a.commit_file("mine.txt", "m\n", "mine");
         auto pulled = pull_blocking(r.a.str());
         EXPECT_TRUE(pulled && pulled->outcome == GitOutcome::success);
         auto pushed = push_blocking(r.a.str());
         EXPECT_TRUE(pushed && pushed->outcome == GitOutcome::success);
         return Expect{recorded("push", *pushed),
                       "the pushed commits hold a merge that brought in commits origin/main "
                       "already had, so reverting them would take those back too. revert the "
                       "commits you made by hand instead."};
       }},
      {"a push a teammate pushed on top of, fetched", UndoStatus::blocked,
       [](Scene& s) {
         RemoteSet& r = s.r;
         r.a.commit_file("one.txt", "1\n", "one");
         auto pushed = push_blocking(r.a.str());
         EXPECT_TRUE(pushed && pushed->outcome == GitOutcome::success);
         r.b.git({"pull", "-q"});
         r.commit_and_push(r.b, "two.txt", "2\n", "theirs on top");
         r.a.git({"fetch", "-q"});
         return Expect{recorded("push", *pushed),
                       "origin/main has 1 commit that main doesn't have yet, so the push of the "
                       "revert would be refused. pull them in first, then undo."};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene s;
    const Expect e = row.prepare(s);
    const TestRepo& repo = s.r.a;
    auto check = check_undo_blocking(repo.str(), e.action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(status_text(check->status), std::string(status_text(row.status)));
    EXPECT_EQ(check->reason, e.reason);
    EXPECT_EQ(check->already_pushed_count, row.already_pushed);

    const std::string head = repo.head();
    const std::string remote = s.r.bare.git({"for-each-ref"});
    const std::string other = s.other.git({"for-each-ref"});
    auto run = run_undo_blocking(repo.str(), e.action, check->state);
    ASSERT_TRUE(run) << run.error();
    if (row.status == UndoStatus::stale || row.status == UndoStatus::blocked) {
      EXPECT_EQ(run->outcome, GitOutcome::failed);
      EXPECT_EQ(run->data["refusal"], status_text(row.status));
      EXPECT_EQ(run->raw_stderr, e.reason);
      EXPECT_EQ(repo.head(), head);
    } else {
      EXPECT_EQ(run->outcome, GitOutcome::success) << run->raw_stderr.value_or("");
      if (row.undone) row.undone(s, e);
    }
    EXPECT_EQ(s.r.bare.git({"for-each-ref"}), remote);
    EXPECT_EQ(s.other.git({"for-each-ref"}), other);
  }
}

// The list's check answers each entry by itself: an entry whose commit is gone is stale, one whose
// query fails is blocked with git's reason (and stays: the failure may pass), and the others get
// their answers all the same.
TEST(UndoCheck, OneEntryThatCantBeCheckedIsThatEntrysAnswerAlone) {
  TestRepo repo;
  repo.commit_file("base.txt", "b\n", "base");
  const Json amended = recorded("commit", commit_now(repo, "x.txt", "commit x"));
  repo.git({"commit", "-q", "--amend", "-m", "commit x, amended"});
  repo.git({"reflog", "expire", "--expire=now", "--all"});
  repo.git({"gc", "-q", "--prune=now"});
  const Json good = recorded("commit", commit_now(repo, "y.txt", "commit y"));
  // A stash whose stored tree can't be read breaks the stash list, and only the stash's check.
  repo.write("y.txt", "changed\n");
  repo.git({"stash", "-q"});
  const Json stash = {{"kind", "stash"},
                      {"stashCommit", line(repo.git({"rev-parse", "refs/stash"}))}};
  drop_object(repo, line(repo.git({"rev-parse", "refs/stash"})));

  auto checks = undo_preflight_blocking(repo.str(), {amended, stash, good});
  ASSERT_TRUE(checks) << checks.error();
  ASSERT_EQ(checks->size(), 3u);
  EXPECT_EQ((*checks)[0].status, UndoStatus::stale);
  EXPECT_EQ((*checks)[1].status, UndoStatus::blocked);
  EXPECT_NE((*checks)[1].reason.find("bad object"), std::string::npos) << (*checks)[1].reason;
  EXPECT_EQ((*checks)[2].status, UndoStatus::ready) << (*checks)[2].reason;
  EXPECT_FALSE(undo_preflight_blocking("relative/path", {good}));
}

// The undo of a push over a bare remote: a merge on the pushed line is reverted against its first
// parent and the revert pushed to where the push went; a remote that moved since the last fetch
// stops it before anything is made; a push refused once the revert is made names the revert kept,
// and the entry that knows it only pushes.
TEST(UndoCheck, APushUndoPushesOnlyWhereThePushWentAndSaysWhatItDid) {
  {
    RemoteSet r;
    const std::string before = r.a.head();
    r.a.git({"checkout", "-q", "-b", "feature"});
    r.a.commit_file("f.txt", "f\n", "feature work");
    r.a.git({"checkout", "-q", "main"});
    r.a.commit_file("m.txt", "m\n", "main work");
    r.a.git({"merge", "-q", "--no-ff", "-m", "merge feature", "feature"});
    const std::string merge = r.a.head();
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    EXPECT_EQ(pushed->data.value("pushedTo", Json()),
              (Json{{"remote", "origin"},
                    {"branch", "refs/heads/main"},
                    {"trackingRef", "refs/remotes/origin/main"}}));
    const Json action = recorded("push", *pushed);
    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::ready) << check->reason;
    EXPECT_EQ(check->merges, 1u);
    auto done = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->outcome, GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_EQ(done->command, "git revert --no-edit -m 1 --first-parent " + before + ".." + merge +
                                 " && git push origin refs/heads/main:refs/heads/main");
    EXPECT_EQ(done->data["pushed"], true);
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), r.a.head());
    EXPECT_EQ(r.bare.git({"rev-parse", "main^{tree}"}), r.a.git({"rev-parse", before + "^{tree}"}));
  }
  {
    RemoteSet r;
    r.a.commit_file("one.txt", "1\n", "one");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    const Json action = recorded("push", *pushed);
    r.b.git({"pull", "-q"});
    const std::string theirs = r.commit_and_push(r.b, "two.txt", "2\n", "theirs on top");

    // Not fetched: the check can't know, the remote says so before anything is made.
    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check && check->status == UndoStatus::ready);
    const std::string head = r.a.head();
    auto stopped = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->outcome, GitOutcome::failed);
    EXPECT_EQ(stopped->data["refusal"], "blocked");
    EXPECT_EQ(stopped->raw_stderr,
              "origin has changed origin/main since it was last fetched, so nothing was undone. "
              "pull to bring that in, then undo again.");
    EXPECT_TRUE(
        stopped->command.ends_with(" && git ls-remote --end-of-options origin "
                                   "refs/heads/main"))
        << stopped->command;
    EXPECT_EQ(r.a.head(), head);
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), theirs);

    // Pulled in: the revert goes on top of the teammate's commit.
    ASSERT_TRUE(pull_blocking(r.a.str()));
    auto again = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->status, UndoStatus::ready) << again->reason;
    auto done = run_undo_blocking(r.a.str(), action, again->state);
    ASSERT_TRUE(done && done->outcome == GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), r.a.head());
    EXPECT_FALSE(fs::exists(r.a.path() / "one.txt"));
    EXPECT_EQ(r.a.read("two.txt"), "2\n");
  }
  {
    RemoteSet r;
    const std::string pushed_head = r.a.commit_file("one.txt", "1\n", "one");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    Json action = recorded("push", *pushed);
    const fs::path hook = r.bare.path() / "hooks" / "pre-receive";
    testing::write_file(hook, "#!/bin/sh\nexit 1\n");
    fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);

    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check && check->status == UndoStatus::ready);
    auto refused = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->outcome, GitOutcome::failed);
    EXPECT_NE(refused->raw_stderr.value_or("").find("pre-receive hook declined"),
              std::string::npos);
    EXPECT_EQ(refused->data["revertKept"], r.a.head());
    EXPECT_EQ(refused->data["branch"], "main");
    EXPECT_EQ(refused->data["pushed"], false);
    EXPECT_EQ(line(r.a.git({"rev-parse", "HEAD~1"})), pushed_head);
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), pushed_head);

    // The entry, told of the revert it made, pushes it and reverts nothing again.
    action["reverted"] = refused->data["revertKept"];
    const std::string revert = r.a.head();
    fs::remove(hook);
    auto kept = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->status, UndoStatus::ready) << kept->reason;
    auto done = run_undo_blocking(r.a.str(), action, kept->state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->outcome, GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_EQ(done->command, "git push origin refs/heads/main:refs/heads/main");
    EXPECT_EQ(r.a.head(), revert);
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), revert);
    auto gone = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_EQ(gone->status, UndoStatus::stale);
    EXPECT_EQ(gone->reason,
              "the revert is already on origin/main, so there's nothing left to undo.");
  }
  {
    // Fetched from the main project (origin), pushed to the user's fork (remote.pushDefault): the
    // push went to fork/main, and its undo reverts there, also once the main project has the
    // commit too.
    RemoteSet r;
    TestRepo fork(true);
    r.a.git({"remote", "add", "fork", fork.str()});
    // The fork is ahead of the main project by an earlier push of its own.
    const std::string earlier = r.a.commit_file("earlier.txt", "e\n", "an earlier fork commit");
    r.a.git({"push", "-q", "fork", "main"});
    r.a.git({"config", "remote.pushDefault", "fork"});
    const std::string mine = r.a.commit_file("mine.txt", "m\n", "fork only");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    EXPECT_EQ(line(fork.git({"rev-parse", "main"})), mine);
    EXPECT_EQ(pushed->data["beforeHash"], earlier);
    EXPECT_EQ(pushed->data["commits"], 1);
    EXPECT_EQ(pushed->data["remote"], "fork/main");
    EXPECT_EQ(pushed->data.value("pushedTo", Json()),
              (Json{{"remote", "fork"},
                    {"branch", "refs/heads/main"},
                    {"trackingRef", "refs/remotes/fork/main"}}));
    r.a.git({"push", "-q", "origin", "main"});  // the main project takes it in later
    const std::string project = r.bare.git({"for-each-ref"});
    const Json action = recorded("push", *pushed);
    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::ready) << check->reason;
    auto done = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->outcome, GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_TRUE(done->command.ends_with(" && git push fork refs/heads/main:refs/heads/main"))
        << done->command;
    EXPECT_EQ(line(fork.git({"rev-parse", "main"})), r.a.head());
    EXPECT_EQ(r.bare.git({"for-each-ref"}), project);
    EXPECT_FALSE(fs::exists(r.a.path() / "mine.txt"));
    EXPECT_EQ(r.a.read("earlier.txt"), "e\n");  // the earlier push is not this one's to take back

    // The branch pushing elsewhere since: refused before anything runs.
    const std::string again = r.a.commit_file("more.txt", "m\n", "more for the fork");
    auto more = push_blocking(r.a.str());
    ASSERT_TRUE(more && more->outcome == GitOutcome::success);
    r.a.git({"config", "--unset", "remote.pushDefault"});
    auto moved = check_undo_blocking(r.a.str(), recorded("push", *more));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->status, UndoStatus::blocked);
    EXPECT_EQ(moved->reason,
              "main now follows origin/main, but this push went to fork/main. set its upstream "
              "back to fork/main first, then undo.");
    EXPECT_EQ(r.a.head(), again);
  }
  {
    // A push refspec of the remote sends the branch to another branch there (remote.origin.push
    // = refs/heads/*:refs/heads/me/*): the push went to origin's me/main, and its undo checks and
    // pushes the revert there, leaving origin's main as it was.
    RemoteSet r;
    r.a.git({"config", "remote.origin.push", "refs/heads/*:refs/heads/me/*"});
    const std::string earlier = r.a.commit_file("earlier.txt", "e\n", "an earlier push");
    r.a.git({"push", "-q"});
    const std::string project = line(r.bare.git({"rev-parse", "main"}));
    const std::string mine = r.a.commit_file("mine.txt", "m\n", "mine");
    auto pushed = push_blocking(r.a.str());
    ASSERT_TRUE(pushed && pushed->outcome == GitOutcome::success);
    EXPECT_EQ(line(r.bare.git({"rev-parse", "me/main"})), mine);
    EXPECT_EQ(pushed->data["beforeHash"], earlier);
    EXPECT_EQ(pushed->data["commits"], 1);
    EXPECT_EQ(pushed->data.value("pushedTo", Json()),
              (Json{{"remote", "origin"},
                    {"branch", "refs/heads/me/main"},
                    {"trackingRef", "refs/remotes/origin/me/main"}}));
    const Json action = recorded("push", *pushed);
    auto check = check_undo_blocking(r.a.str(), action);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->status, UndoStatus::ready) << check->reason;
    auto done = run_undo_blocking(r.a.str(), action, check->state);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->outcome, GitOutcome::success) << done->raw_stderr.value_or("");
    EXPECT_TRUE(done->command.ends_with(" && git push origin refs/heads/main:refs/heads/me/main"))
        << done->command;
    EXPECT_EQ(line(r.bare.git({"rev-parse", "me/main"})), r.a.head());
    EXPECT_EQ(line(r.bare.git({"rev-parse", "main"})), project);
  }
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
