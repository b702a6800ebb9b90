/*
 * These tests run the revert and reset commands against throwaway git repositories and compare
 * both the returned result and what git itself then reports about HEAD, index, working tree and
 * leftover revert state. Fixtures build a small known history, or a revert already stopped on a
 * conflict, and each test creates its own repositories so cases don't leak into each other. Three
 * kinds of answer are kept apart throughout: an error for a call that could not be judged, a
 * failed or conflict result for one that was refused or stopped, and success with its data.
 * Refusals and backed-out failures are also checked for what they must leave untouched.
 */
#include "git/commands/reset_revert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "support/git_fixture.h"
#include "support/history_fixture.h"

namespace quarvel {
namespace {

using testing::EditorTrap;
using testing::FakeGitOnPath;
using testing::RemoteSet;
using testing::TempDir;
using testing::TestRepo;
namespace fs = std::filesystem;

// Gives the abbreviated form expected in `before` and `after`: git's minimum default of seven
// digits, which is enough in repositories this small.
std::string short7(const std::string& hash) { return hash.substr(0, 7); }

// target, then three commits after it on main (a.txt 2, 3, 4), and a commit on another branch.
struct History {
  // Each commit on main rewrites the same one-line file, so the content of a.txt alone tells how
  // far a revert or reset went. The side branch starts at the target, so its commit shares history
  // with main without being reachable from it. The last checkout matters: the tests expect HEAD to
  // be main at `tip`.
  History() {
    target = repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("a.txt", "2\n", "two");
    repo.commit_file("a.txt", "3\n", "three");
    tip = repo.commit_file("a.txt", "4\n", "four");
    repo.git({"checkout", "-q", "-b", "elsewhere", target});
    elsewhere = repo.commit_file("e.txt", "e\n", "elsewhere");
    repo.git({"checkout", "-q", "main"});
  }
  // Both traces are needed: git keeps the remaining steps of a multi-commit revert in the
  // sequencer directory, while REVERT_HEAD marks the single commit being reverted. Either one left
  // behind would make the repository look as if a revert were still running.
  bool no_revert_state() const {
    return !fs::exists(repo.path() / ".git" / "sequencer") &&
           !fs::exists(repo.path() / ".git" / "REVERT_HEAD");
  }
  TestRepo repo;
  std::string target, tip, elsewhere;
};

TEST(RevertToCommit, RevertsEveryCommitAfterTheTargetWithoutAnEditor) {
  History h;
  // The trap has to be in place before the revert runs, since `fired()` is read afterwards to show
  // that no editor was opened.
  EditorTrap trap(h.repo);
  auto r = revert_to_commit_blocking(h.repo.str(), h.target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->outcome, GitOutcome::success);
  EXPECT_EQ(r->command, "git revert --no-edit " + h.target + "..HEAD");
  // `commits` is 3 for "two", "three" and "four"; the target itself is not reverted. `after` is
  // taken from the new HEAD rather than from the target, because reverting adds commits: the
  // content matches the target but the hash does not.
  EXPECT_EQ(r->data, (Json{{"after", short7(h.repo.head())},
                           {"before", short7(h.tip)},
                           {"beforeHash", h.tip},
                           {"commits", 3},
                           {"left", {{"branch", "main"}, {"head", h.repo.head()}}},
                           {"target", h.target}}));
  // Git undoes the range newest first, so a.txt goes 4, 3, 2, 1 without a conflict. The old tip
  // stays an ancestor of HEAD, which is why counting from it gives exactly the three added
  // commits.
  EXPECT_EQ(h.repo.read("a.txt"), "1\n");
  EXPECT_EQ(h.repo.git({"rev-list", "--count", h.tip + "..HEAD"}), "3\n");
  EXPECT_FALSE(trap.fired());
  EXPECT_TRUE(h.no_revert_state());
}

TEST(RevertToCommit, RefusesTargetsItCannotRevertToAndRunsNoRevert) {
  History h;
  struct Case {
    std::string target;
    std::string_view text;
  };
  // The first target is a real commit outside main's history and the second names no object here,
  // yet both get the same text. The current commit is tried as a hash and as the name HEAD, since
  // the two are resolved differently.
  const Case cases[] = {
      {h.elsewhere, kNotInHistoryText},
      {"0123456789abcdef0123456789abcdef01234567", kNotInHistoryText},
      {h.tip, kAlreadyCurrentText},
      {"HEAD", kAlreadyCurrentText},
  };
  for (const auto& c : cases) {
    auto r = revert_to_commit_blocking(h.repo.str(), c.target);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->outcome, GitOutcome::success);
    EXPECT_EQ(r->raw_stderr, std::string(c.text)) << c.target;
    // The command is filled in although it was refused, with the target as it was given, while
    // `data` stays empty.
    EXPECT_EQ(r->command, "git revert --no-edit " + c.target + "..HEAD");
    EXPECT_EQ(r->data, Json::object());
  }
  EXPECT_EQ(h.repo.head(), h.tip);
  EXPECT_TRUE(h.no_revert_state());
  // Git would read this target as an option of its own, so it comes back as an error and not as a
  // failed result.
  auto option = revert_to_commit_blocking(h.repo.str(), "--abort");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error(), "target can't start with \"-\".");
}

TEST(RevertToCommit, BacksOutAFailureAfterSomeRevertsWereCommitted) {
  // A hook that lets git commit the first revert and fails the second one.
  History h;
  // The first run finds no marker, creates it and exits 0, so one revert gets committed; the
  // second run finds the marker and exits 1. The marker lives inside .git so that it can't show up
  // in the status check at the end.
  const fs::path hook = h.repo.path() / ".git" / "hooks" / "prepare-commit-msg";
  testing::write_file(hook,
                      "#!/bin/sh\n[ -e .git/hook-ran ] && exit 1\ntouch .git/hook-ran\nexit 0\n");
  // Git skips a hook that isn't executable; without this the whole revert would succeed.
  fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);

  auto r = revert_to_commit_blocking(h.repo.str(), h.target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->outcome, GitOutcome::success);
  // A failing hook leaves no unmerged files for the user to resolve, so it must not be reported as
  // a conflict: it is backed out instead of being left paused.
  EXPECT_NE(r->outcome, GitOutcome::conflict);
  EXPECT_EQ(r->data, Json::object());
  ASSERT_TRUE(r->raw_stderr);
  // Git's own message comes first and the backed-out note follows after a blank line, so the cause
  // isn't lost.
  EXPECT_NE(r->raw_stderr->find("'prepare-commit-msg' hook failed"), std::string::npos)
      << *r->raw_stderr;
  EXPECT_TRUE(r->raw_stderr->ends_with("\n\n" + std::string(kBackedOutText))) << *r->raw_stderr;
  // One revert commit existed when the hook failed, so HEAD being at the old tip shows that the
  // back-out removed it as well.
  EXPECT_EQ(h.repo.head(), h.tip);
  EXPECT_EQ(h.repo.git({"status", "--porcelain"}), "");
  EXPECT_TRUE(h.no_revert_state());
}

// base <- main1 <- merge (side1 merged in) <- top, on main: a revert over the merge follows main's
// own line and reverts the merge against its first parent; a target the merge brought in is
// refused beforehand, by the preflight and by the revert alike.
TEST(RevertToCommit, RevertsAMergeAgainstItsFirstParentOrSaysWhyItCant) {
  TestRepo repo;
  const std::string base = repo.commit_file("a.txt", "a\n", "base");
  repo.git({"checkout", "-q", "-b", "side"});
  const std::string side = repo.commit_file("s.txt", "s\n", "side one");
  repo.git({"checkout", "-q", "main"});
  // This commit is made after side branched off, so the merge below joins two diverged lines:
  // main1 is its first parent and the side commit its second.
  const std::string main1 = repo.commit_file("m.txt", "m\n", "main one");
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string tip = repo.commit_file("t.txt", "t\n", "top");

  struct Case {
    std::string target;
    std::uint32_t commits, merges;
    std::string reason;      // of the preflight and of the refused revert
    std::string files_left;  // ls-files after a revert that runs
  };
  // For `base` the range holds four commits, but the plan counts three (top, the merge, main one),
  // because undoing the merge against its first parent already removes s.txt. For `side` the
  // counts are filled in as well, although the revert is refused: top, the merge and main one lie
  // on the first-parent line outside its history.
  const Case cases[] = {
      {main1, 2, 1, "", "a.txt\nm.txt\n"},
      {base, 3, 1, "", "a.txt\n"},
      {side, 3, 1, std::string(kMergedInTargetText), ""},
      {tip, 0, 0, std::string(kAlreadyCurrentText), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target == side ? "side" : c.target == tip ? "tip" : c.target);
    auto preflight = revert_preflight_blocking(repo.str(), c.target);
    ASSERT_TRUE(preflight) << preflight.error();
    EXPECT_EQ(preflight->target, c.target);
    EXPECT_EQ(preflight->commits, c.commits);
    EXPECT_EQ(preflight->merges, c.merges);
    EXPECT_EQ(preflight->reason, c.reason);

    auto r = revert_to_commit_blocking(repo.str(), c.target);
    ASSERT_TRUE(r) << r.error();
    // The preflight's reason and the revert's error must be the same text, so what the
    // confirmation shows is what the user would get. HEAD hasn't moved, so the next case needs no
    // reset.
    if (!c.reason.empty()) {
      EXPECT_EQ(r->outcome, GitOutcome::failed);
      EXPECT_EQ(r->raw_stderr, c.reason);
      EXPECT_EQ(repo.head(), tip);
      continue;
    }
    EXPECT_EQ(r->outcome, GitOutcome::success) << r->raw_stderr.value_or("");
    EXPECT_EQ(r->command, "git revert --no-edit -m 1 --first-parent " + c.target + "..HEAD");
    EXPECT_EQ(r->data["commits"], c.commits);
    EXPECT_EQ(repo.git({"ls-files"}), c.files_left);
    EXPECT_EQ(repo.git({"rev-list", "--count", tip + "..HEAD"}), std::to_string(c.commits) + "\n");
    // Puts the branch back on the original tip, since the counts and files of the next case assume
    // that history.
    repo.git({"reset", "-q", "--hard", tip});
  }

  // Without a merge on the way the revert is the plain one.
  auto plain = revert_preflight_blocking(repo.str(), "HEAD~1");
  // HEAD~1 is the merge itself. As the target it isn't reverted, so only "top" is in the range and
  // `merges` is 0.
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->commits, 1u);
  EXPECT_EQ(plain->merges, 0u);
  EXPECT_EQ(plain->reason, "");
  auto elsewhere =
      revert_preflight_blocking(repo.str(), "0123456789abcdef0123456789abcdef01234567");
  // An unknown hash is a reason in the preflight, not an error, which matches how the revert
  // answers it with a failed result.
  ASSERT_TRUE(elsewhere) << elsewhere.error();
  EXPECT_EQ(elsewhere->reason, std::string(kNotInHistoryText));
}

TEST(RevertToCommit, BackingOutARefusedRevertKeepsStagedWork) {
  History h;
  // The staged change is in the file the reverts have to rewrite, so git refuses before touching
  // anything. Backing out must then only forget the revert: resetting index or files here would
  // throw away the user's staged text.
  h.repo.write("a.txt", "staged work\n");
  h.repo.git({"add", "a.txt"});
  h.repo.write("notes.txt", "untracked\n");
  auto r = revert_to_commit_blocking(h.repo.str(), h.target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->outcome, GitOutcome::success);
  EXPECT_NE(r->raw_stderr->find("your local changes would be overwritten"), std::string::npos);
  EXPECT_TRUE(r->raw_stderr->ends_with("\n\n" + std::string(kBackedOutText)));
  EXPECT_EQ(h.repo.head(), h.tip);
  EXPECT_EQ(h.repo.git({"status", "--porcelain"}), "M  a.txt\n?? notes.txt\n");
  // Reads the index copy, because the working file could still hold the text after the staged
  // version was lost.
  EXPECT_EQ(h.repo.git({"show", ":a.txt"}), "staged work\n");
  EXPECT_TRUE(h.no_revert_state());
}

// git applies the first revert to the index and the working tree and then fails to commit it (a
// commit hook or the commit's signature fails), or, with staged work, refuses before it touches
// anything. Either way index and working tree end exactly as they were.
TEST(RevertToCommit, BacksOutARevertGitAppliedButCouldNotCommit) {
  struct Case {
    std::string name;
    bool hook_fails;  // else signing fails
    bool staged_work;
    std::string error;  // in git's error output
  };
  // With staged work the expected error is git's refusal and not the hook's or gpg's: git checks
  // the index before it applies the first revert, so the commit step is never reached. The staged
  // file isn't one the reverts touch; any staged change is enough.
  const Case cases[] = {
      {"failing hook", true, false, "'prepare-commit-msg' hook failed"},
      {"failing hook, staged work", true, true, "your local changes would be overwritten"},
      {"failing signing", false, false, "gpg failed to sign"},
      {"failing signing, staged work", false, true, "your local changes would be overwritten"},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("other.txt", "other\n", "other");
    const std::string target = repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("a.txt", "2\n", "two");
    // As the newest commit this is reverted first, which deletes new.txt before the commit fails.
    // Backing out therefore has to bring back a deleted file, not just old content.
    const std::string tip = repo.commit_file("new.txt", "new\n", "add new");
    if (c.hook_fails) {
      const fs::path hook = repo.path() / ".git" / "hooks" / "prepare-commit-msg";
      testing::write_file(hook, "#!/bin/sh\nexit 1\n");
      fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
    } else {
      // The `false` program exits with a failure and signs nothing, so git can't create the revert
      // commit. Signing is switched on after the setup commits, which would fail otherwise.
      repo.git({"config", "commit.gpgsign", "true"});
      repo.git({"config", "gpg.program", "false"});
    }
    // The user's own work: an unstaged change, an untracked file and, in some cases, a staged file.
    repo.write("other.txt", "unstaged\n");
    repo.write("notes.txt", "untracked\n");
    if (c.staged_work) {
      repo.write("staged.txt", "staged\n");
      repo.git({"add", "staged.txt"});
    }
    // Both snapshots are taken once the user's work is in place. The index listing holds blob
    // hashes and stages, so it also catches staged content that changed while the status letters
    // stayed the same.
    const std::string status = repo.git({"status", "--porcelain"});
    const std::string index = repo.git({"ls-files", "--stage"});

    auto r = revert_to_commit_blocking(repo.str(), target);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_NE(r->outcome, GitOutcome::success) << c.name;
    ASSERT_TRUE(r->raw_stderr) << c.name;
    EXPECT_NE(r->raw_stderr->find(c.error), std::string::npos) << c.name << ": " << *r->raw_stderr;
    EXPECT_TRUE(r->raw_stderr->ends_with("\n\n" + std::string(kBackedOutText))) << c.name;
    EXPECT_EQ(repo.head(), tip) << c.name;
    EXPECT_EQ(repo.git({"status", "--porcelain"}), status) << c.name;
    EXPECT_EQ(repo.git({"ls-files", "--stage"}), index) << c.name;
    EXPECT_EQ(repo.read("a.txt"), "2\n") << c.name;
    EXPECT_EQ(repo.read("new.txt"), "new\n") << c.name;
    EXPECT_EQ(repo.read("other.txt"), "unstaged\n") << c.name;
    EXPECT_EQ(repo.read("notes.txt"), "untracked\n") << c.name;
    if (c.staged_work) {
      EXPECT_EQ(repo.read("staged.txt"), "staged\n") << c.name;
    }
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "sequencer")) << c.name;
  }
}

// A revert the user started in the console that stops on a.txt, then on b.txt.
struct PausedRevert {
  // The two commits are named one by one, so git reverts them in that order. Each revert wants to
  // turn 2 back into 1 while the file already says 3, so the first stops on a.txt and the second
  // on b.txt. The check on the exit code is a non-fatal one because gtest's fatal assertions can't
  // be used in a constructor.
  PausedRevert() {
    repo.commit_file("a.txt", "1\n", "base a");
    repo.commit_file("b.txt", "1\n", "base b");
    first = repo.commit_file("a.txt", "2\n", "a two");
    second = repo.commit_file("b.txt", "2\n", "b two");
    repo.commit_file("a.txt", "3\n", "a three");
    tip = repo.commit_file("b.txt", "3\n", "b three");
    EXPECT_NE(repo.try_git({"revert", "--no-edit", first, second}).exit_code, 0);
  }
  // Staging the file is what clears its unmerged entries in the index, and `git revert --continue`
  // needs that.
  void resolve(const std::string& file) const {
    repo.write(file, "resolved\n");
    repo.git({"add", file});
  }
  TestRepo repo;
  std::string first, second, tip;
};

TEST(ContinueRevert, WaitsForResolvedFilesStopsAgainThenFinishes) {
  PausedRevert p;
  EditorTrap trap(p.repo);
  // a.txt is still unmerged, so continuing answers the same conflict again and the paused revert
  // stays as it was.
  auto early = continue_revert_blocking(p.repo.str());
  ASSERT_TRUE(early) << early.error();
  EXPECT_EQ(early->outcome, GitOutcome::conflict);
  EXPECT_EQ(early->command, "git revert --continue");
  EXPECT_EQ(early->data, (Json{{"branch", "main"}, {"files", {"a.txt"}}}));

  p.resolve("a.txt");
  // This commits the resolved first revert and goes on to the second, which stops on b.txt; the
  // answer lists the new file only.
  auto again = continue_revert_blocking(p.repo.str());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->outcome, GitOutcome::conflict);
  EXPECT_EQ(again->data, (Json{{"branch", "main"}, {"files", {"b.txt"}}}));

  p.resolve("b.txt");
  auto done = continue_revert_blocking(p.repo.str());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->outcome, GitOutcome::success);
  EXPECT_EQ(done->data, (Json{{"after", short7(p.repo.head())}, {"branch", "main"}}));
  EXPECT_EQ(p.repo.git({"log", "-1", "--format=%s"}), "Revert \"b two\"\n");
  EXPECT_FALSE(fs::exists(p.repo.path() / ".git" / "sequencer"));
  EXPECT_FALSE(trap.fired());
}

TEST(AbortRevert, ReturnsTheBranchAndRejectsWithoutARevert) {
  PausedRevert p;
  auto aborted = abort_revert_blocking(p.repo.str());
  ASSERT_TRUE(aborted) << aborted.error();
  EXPECT_TRUE(aborted->aborted);
  // The revert had stopped at its first commit, so nothing was committed yet and HEAD never left
  // the tip.
  EXPECT_EQ(p.repo.head(), p.tip);
  EXPECT_EQ(p.repo.git({"status", "--porcelain"}), "");
  // With the revert gone there is nothing to abort, and git's message comes back as an error
  // instead of an outcome with `aborted` false, which is reserved for unconfirmed changes.
  auto none = abort_revert_blocking(p.repo.str());
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("no cherry-pick or revert in progress"), std::string::npos)
      << none.error();
}

// A revert paused at its second commit (the first one's revert committed), with work done during
// the pause: the abort names the files it would throw away and runs only once all are confirmed;
// the revert's own files (its committed revert, the conflicted file, the cleanly reverted one as
// git left it) are never named, nor a change the abort keeps.
TEST(AbortRevert, NamesTheWorkDoneDuringThePauseBeforeThrowingItAway) {
  struct Case {
    const char* what;
    std::function<void(const TestRepo&)> during_pause;
    std::vector<std::string> named;
  };
  // Captures by value, because the returned function runs long after `edit` has returned; the
  // pointers stay valid since the cases pass string literals.
  const auto edit = [](const char* path, const char* text, bool stage) {
    return [=](const TestRepo& repo) {
      repo.write(path, text);
      if (stage) repo.git({"add", path});
    };
  };
  // What gets a file named is a staged change made during the pause, even in a file the revert
  // itself had changed. An unstaged edit to c.txt survives the abort, and a.txt was in conflict
  // when the revert paused, so neither is named.
  const Case cases[] = {
      {"nothing done", [](const TestRepo&) {}, {}},
      {"a new file staged", edit("e.txt", "new\n", true), {"e.txt"}},
      {"an untouched file staged", edit("c.txt", "mine\n", true), {"c.txt"}},
      {"the cleanly reverted file changed and staged", edit("d.txt", "mine\n", true), {"d.txt"}},
      {"the file the committed revert changed, edited and staged",
       edit("b.txt", "mine\n", true),
       {"b.txt"}},
      {"an untouched file edited (the abort keeps it)", edit("c.txt", "mine\n", false), {}},
      {"the conflict resolved", edit("a.txt", "resolved\n", true), {}},
  };
  for (const Case& c : cases) {
    TestRepo repo;
    for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) repo.write(f, "1\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "base"});
    const std::string b_two = repo.commit_file("b.txt", "2\n", "b two");
    // d.txt goes into the same commit as a.txt and isn't changed again, so reverting that commit
    // applies cleanly to d.txt while a.txt conflicts, having moved on to 3.
    repo.write("d.txt", "2\n");
    const std::string a_two = repo.commit_file("a.txt", "2\n", "a and d two");
    const std::string tip = repo.commit_file("a.txt", "3\n", "a three");
    EXPECT_NE(repo.try_git({"revert", "--no-edit", b_two, a_two}).exit_code, 0) << c.what;
    // These two checks make sure the pause is the intended one: a.txt alone is unmerged, and the
    // revert of "b two" is already committed on top of the tip.
    ASSERT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "a.txt\n") << c.what;
    ASSERT_EQ(repo.git({"rev-list", "--count", tip + "..HEAD"}), "1\n") << c.what;
    c.during_pause(repo);
    const std::string status = repo.git({"status", "--porcelain"});

    auto changed = changes_since_pause(repo.str(), PausedKind::revert);
    ASSERT_TRUE(changed) << c.what << ": " << changed.error();
    EXPECT_EQ(*changed, c.named) << c.what;
    // Where no file is expected, an abort without confirmation would go through at once, so a
    // refusal is tried only for the other cases.
    if (!c.named.empty()) {
      auto refused = abort_revert_blocking(repo.str());
      ASSERT_TRUE(refused) << c.what << ": " << refused.error();
      EXPECT_FALSE(refused->aborted) << c.what;
      EXPECT_EQ(refused->changed_since_pause, c.named) << c.what;
      EXPECT_EQ(repo.git({"status", "--porcelain"}), status) << c.what << ": nothing may change";
      EXPECT_TRUE(fs::exists(repo.path() / ".git" / "REVERT_HEAD")) << c.what;
    }
    // Passes exactly the named files as confirmed; for the cases without any, the list is empty
    // and the abort must still run.
    auto aborted = abort_revert_blocking(repo.str(), c.named);
    ASSERT_TRUE(aborted) << c.what << ": " << aborted.error();
    EXPECT_TRUE(aborted->aborted) << c.what;
    EXPECT_EQ(repo.head(), tip) << c.what;
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "REVERT_HEAD")) << c.what;
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "sequencer")) << c.what;
  }
  std::printf(
      "files checked: %zu paused reverts, each abort refused until the files changed during the "
      "pause were confirmed\n",
      std::size(cases));
}

TEST(ResetPreflight, CountsCommitsPushedOnesAndUncommittedChanges) {
  RemoteSet remotes;
  const auto& repo = remotes.a;
  const std::string target = repo.head();
  repo.commit_file("p.txt", "1\n", "pushed");
  repo.git({"push", "-q"});
  repo.commit_file("l.txt", "1\n", "local");
  auto p = reset_preflight_blocking(repo.str(), target);
  ASSERT_TRUE(p) << p.error();
  // Of the two commits after the target one was pushed, hence 2 and 1. Comparing the whole text
  // also pins the field names and their order.
  EXPECT_EQ(answer_json(*p), R"({"current_branch":"main","target":")" + target +
                                 R"(","commits":2,"already_pushed_count":1,)"
                                 R"("has_uncommitted_changes":false})");
  repo.write("untracked.txt", "u\n");
  EXPECT_TRUE(reset_preflight_blocking(repo.str(), target)->has_uncommitted_changes);

  auto unknown = reset_preflight_blocking(repo.str(), "feedface");
  // Unlike the revert preflight, a target that can't be resolved is an error here, with the target
  // in its text.
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("feedface"), std::string::npos) << unknown.error();
  EXPECT_FALSE(reset_preflight_blocking(repo.str(), "-n"));

  TestRepo local;  // no upstream: nothing counts as pushed
  const std::string first = local.commit_file("a.txt", "1\n", "one");
  local.commit_file("a.txt", "2\n", "two");
  auto q = reset_preflight_blocking(local.str(), first);
  ASSERT_TRUE(q) << q.error();
  EXPECT_EQ(q->commits, 1u);
  EXPECT_EQ(q->already_pushed_count, 0u);
}

TEST(ResetToCommit, ResetsInEachModeAndTheSameModeUndoesIt) {
  struct Case {
    const char* mode;
    const char* flag;
    const char* status_after;  // the two commits' change to a.txt, plus an uncommitted b.txt edit
  };
  // The target has a.txt at 1 and b.txt unedited. Soft keeps the index, so a.txt is staged and
  // b.txt shows both its staged edit and the later one; mixed resets the index, so the same
  // changes show as unstaged; hard drops them.
  const Case cases[] = {
      {"soft", "--soft", "M  a.txt\nMM b.txt\n"},
      {"mixed", "--mixed", " M a.txt\n M b.txt\n"},
      {"hard", "--hard", ""},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("b.txt", "b\n", "b");
    const std::string target = repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("a.txt", "2\n", "two");
    const std::string tip = repo.commit_file("a.txt", "3\n", "three");
    repo.write("b.txt", "edited\n");
    repo.git({"add", "b.txt"});
    repo.write("b.txt", "edited twice\n");

    auto r = reset_to_commit_blocking(repo.str(), target, c.mode);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->outcome, GitOutcome::success) << c.mode;
    EXPECT_EQ(r->command, std::string("git reset ") + c.flag + " " + target);
    EXPECT_EQ(r->data, (Json{{"after", short7(target)},
                             {"before", short7(tip)},
                             {"beforeHash", tip},
                             {"branch", "main"},
                             {"commits", 2},
                             {"left", {{"branch", "main"}, {"head", target}}},
                             {"mode", c.mode},
                             {"target", target}}));
    EXPECT_EQ(repo.head(), target);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), c.status_after) << c.mode;

    if (std::string(c.mode) == "hard") continue;  // nothing left to bring back
    // Undo: back to the recorded short hash with the same mode; the changes left behind are no
    // obstacle and the branch is where it was, with the edit to b.txt as it was.
    auto undo = reset_to_commit_blocking(repo.str(), r->data["before"].get<std::string>(), c.mode);
    ASSERT_TRUE(undo) << undo.error();
    EXPECT_EQ(undo->outcome, GitOutcome::success) << c.mode;
    EXPECT_EQ(repo.head(), tip);
    // Neither soft nor mixed writes working files, so going there and back leaves both as they
    // were. The index isn't compared, since a mixed reset unstages the first edit to b.txt for
    // good.
    EXPECT_EQ(repo.read("a.txt"), "3\n");
    EXPECT_EQ(repo.read("b.txt"), "edited twice\n");
  }
}

TEST(ResetToCommit, UnknownModesAndOptionLikeTargetsRunNoGit) {
  TestRepo repo;
  const std::string first = repo.commit_file("a.txt", "1\n", "one");
  repo.commit_file("a.txt", "2\n", "two");
  const std::string marker = (repo.path() / "git-ran").string();
  // Put on the path only after the setup commits, which need the real git. If any git ran from
  // here on, the marker file would exist.
  FakeGitOnPath fake("#!/bin/sh\ntouch '" + marker + "'\nexit 1\n");
  // Near misses on purpose: wrong case, git's own `keep` and `merge`, an empty text, a leading
  // space and the flag form. Only the exact lower-case names count.
  for (const char* mode : {"Soft", "HARD", "keep", "merge", "", " soft", "--hard"}) {
    auto r = reset_to_commit_blocking(repo.str(), first, mode);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(serialize_git_result(*r),
              R"({"success":false,"auth_error":false,"network_error":false,"conflict":false,)"
              R"("non_fast_forward":false,"raw_stderr":"unknown reset mode","data":{},)"
              R"("command":"git reset"})")
        << mode;
  }
  EXPECT_FALSE(reset_to_commit_blocking(repo.str(), "--hard", "hard"));
  EXPECT_FALSE(hard_reset_to_blocking(repo.str(), "-q"));
  EXPECT_FALSE(uncommit_to_blocking(repo.str(), "--merge"));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(HardResetTo, RefusesAnyChangeAndOtherwiseResets) {
  History h;
  // A single untracked file is enough to refuse, although `git reset --hard` would normally leave
  // it alone.
  h.repo.write("untracked.txt", "u\n");
  auto refused = hard_reset_to_blocking(h.repo.str(), short7(h.target));
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_NE(refused->outcome, GitOutcome::success);
  EXPECT_EQ(refused->raw_stderr, std::string(kUncommittedChangesText));
  // The target was given as a short hash, but the command shows the full one: it was resolved
  // before the obstacle check refused the reset.
  EXPECT_EQ(refused->command, "git reset --hard " + h.target);
  EXPECT_EQ(h.repo.head(), h.tip);
  fs::remove(h.repo.path() / "untracked.txt");

  auto ok = hard_reset_to_blocking(h.repo.str(), short7(h.target));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->outcome, GitOutcome::success);
  EXPECT_EQ(ok->data, (Json{{"after", short7(h.target)},
                            {"before", short7(h.tip)},
                            {"beforeHash", h.tip},
                            {"left", {{"branch", "main"}, {"head", h.target}}}}));
  EXPECT_EQ(h.repo.head(), h.target);

  auto unknown = hard_reset_to_blocking(h.repo.str(), "feedface");
  // Here an unresolvable target is a failed result that carries the resolution's text, not an
  // error as in the reset preflight.
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_NE(unknown->outcome, GitOutcome::success);
  EXPECT_NE(unknown->raw_stderr->find("feedface"), std::string::npos);
}

TEST(UncommitTo, KeepsTheUndoneCommitsStaged) {
  History h;
  auto r = uncommit_to_blocking(h.repo.str(), short7(h.target));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->outcome, GitOutcome::success);
  EXPECT_EQ(r->command, "git reset --soft " + h.target);
  EXPECT_EQ(r->data, (Json{{"after", short7(h.target)},
                           {"before", short7(h.tip)},
                           {"beforeHash", h.tip},
                           {"left", {{"branch", "main"}, {"head", h.target}}}}));
  EXPECT_EQ(h.repo.head(), h.target);
  // The index still has a.txt at 4 while HEAD now has 1, so the three undone commits show up as
  // one staged change.
  EXPECT_EQ(h.repo.git({"status", "--porcelain"}), "M  a.txt\n");
}

}  // namespace
}  // namespace quarvel
