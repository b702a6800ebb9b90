/*
 * Runs the branch functions against real git repositories, after checking the line parser on its
 * own. The tests build a TestRepo, or a ClonedRepo where upstreams matter, call a blocking
 * function and then ask git itself where HEAD and the refs ended up. Failures arrive on two paths:
 * an error in the Expected for a name that starts with a dash or a list that can't be read, and a
 * GitResult whose outcome is not success for other refusals. Refusals are checked for what they
 * left untouched as well as for their text.
 */
#include "git/commands/branches.h"

#include <gtest/gtest.h>

#include "git/commands/commit.h"
#include "git/commands/remotes.h"
#include "git/mod.h"
#include "support/git_fixture.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::TestRepo;

TEST(BranchLine, ReadsNameMarkUpstreamAndTrack) {
  struct Case {
    // The raw line, fields separated by U+001F: HEAD mark, name, upstream, tracking state.
    std::string line;
    const char* name;
    bool current;
    std::optional<std::string> upstream;
    std::uint32_t ahead;
    std::uint32_t behind;
    bool gone = false;
  };
  // Some literals are split right after \x1f because a hex escape in C++ takes in every hex digit
  // that follows: "\x1fahead" would read \x1fa as one character. Names starting with a letter from
  // a to f need the split; "main" or "old" do not.
  const Case cases[] = {
      {"*\x1fmain\x1forigin/main\x1f"
       "ahead 2, behind 1",
       "main", true, "origin/main", 2, 1},
      {" \x1f"
       "feature/login\x1f\x1f",
       "feature/login", false, std::nullopt, 0, 0},
      {" \x1fold\x1forigin/old\x1fgone", "old", false, "origin/old", 0, 0, true},
      {" \x1f"
       "b\x1forigin/b\x1f"
       "behind 7",
       "b", false, "origin/b", 0, 7},
      {" \x1f"
       "a\x1forigin/a\x1f"
       "ahead 3",
       "a", false, "origin/a", 3, 0},
      {" \x1fsame\x1f  origin/same \x1f", "same", false, "origin/same", 0, 0},
      {" \x1fodd\x1forigin/odd\x1f"
       "ahead x, behind +4",
       "odd", false, "origin/odd", 0, 4},
      {" \x1fshort", "short", false, std::nullopt, 0, 0},
      // A name with "|" in it is a legal branch name; it is not cut.
      {" \x1f"
       "a|b\x1f\x1f",
       "a|b", false, std::nullopt, 0, 0},
  };
  // Beyond the plain cases, the table pins the lenient ones: blanks around an upstream are
  // trimmed, "ahead x" counts 0 without spoiling the "behind +4" after it, and a line ending after
  // the name still gives a branch.
  for (const auto& c : cases) {
    auto branch = parse_branch_line(c.line);
    // ASSERT rather than EXPECT, since the checks below dereference the optional.
    ASSERT_TRUE(branch) << c.line;
    EXPECT_EQ(branch->name, c.name);
    EXPECT_EQ(branch->is_current, c.current) << c.name;
    EXPECT_EQ(branch->upstream, c.upstream) << c.name;
    EXPECT_EQ(branch->ahead, c.ahead) << c.name;
    EXPECT_EQ(branch->behind, c.behind) << c.name;
    EXPECT_EQ(branch->upstream_gone, c.gone) << c.name;
  }
  // One field is below the minimum of two, so there is no branch at all, not one with an empty
  // name.
  EXPECT_FALSE(parse_branch_line("no separator"));
}

// A clone of a bare remote with main pushed.
struct ClonedRepo {
  // Declared before repo, so it is built first and destroyed last; the constructor body needs
  // both.
  TestRepo remote{true};
  TestRepo repo;
  ClonedRepo() {
    repo.commit_file("base.txt", "base\n", "base");
    repo.git({"remote", "add", "origin", remote.str()});
    // -u records origin/main as main's upstream, so main starts out 0 ahead and 0 behind.
    repo.git({"push", "-q", "-u", "origin", "main"});
  }
  // A branch pushed with its upstream set, then moved: `ahead` commits of its own on top, and
  // `behind` commits on the remote that it lacks.
  void diverge(const std::string& name, int ahead, int behind) const {
    // Branches off main, so main's tip is the common ancestor both counts are measured from.
    repo.git({"checkout", "-q", "-b", name, "main"});
    // These commits must exist before the push: they reach the remote with it and are dropped
    // locally afterwards. The changing number gives each commit new content.
    for (int i = 0; i < behind; ++i)
      repo.commit_file(name + ".r", std::to_string(i), "remote side");
    repo.git({"push", "-q", "-u", "origin", name});
    // Takes the local branch back to main while origin's copy keeps the pushed commits. For
    // diverge("both", 2, 1), one commit is pushed and dropped here, then two are added below:
    // ahead 2, behind 1. With behind 0 the branch is still at main and needs no reset.
    if (behind > 0) repo.git({"reset", "-q", "--hard", "main"});
    // Made after the push and never pushed, so they count as ahead. They go to another file than
    // the remote side's.
    for (int i = 0; i < ahead; ++i) repo.commit_file(name + ".l", std::to_string(i), "local side");
    // Back to main, so main is the current branch when the caller goes on.
    repo.git({"checkout", "-q", "main"});
  }
};

TEST(ListBranches, CountsEqualThePerBranchRevListCounts) {
  ClonedRepo c;
  c.diverge("ahead-only", 2, 0);
  c.diverge("behind-only", 0, 1);
  c.diverge("both", 2, 1);
  c.diverge("many", 5, 3);
  c.diverge("gone", 1, 0);
  c.repo.git({"push", "-q", "origin", "--delete", "gone"});
  // After the prune no origin/gone ref is left, but the branch's configuration still names it as
  // upstream. That is the state git reports as "gone".
  c.repo.git({"fetch", "-q", "--prune", "origin"});
  c.repo.git({"branch", "no-upstream"});
  // The upstream is a local branch: refs/heads/main with its first two components cut is "main",
  // with no remote in front.
  c.repo.git({"branch", "--track", "local-upstream", "main"});
  // Made last, on main and unpushed: it puts main 1 ahead of origin/main and local-upstream 1
  // behind main. The diverged branches are compared with their own upstreams, so their counts stay
  // as they were.
  c.repo.commit_file("main.txt", "x\n", "main moves on");

  struct Expect {
    const char* name;
    std::optional<std::string> upstream;
    std::uint32_t ahead;
    std::uint32_t behind;
    bool gone = false;
  };
  // In git's default order, by ref name ("main" before "many"); the loop below pairs entries by
  // index and relies on it.
  const Expect expected[] = {
      {"ahead-only", "origin/ahead-only", 2, 0},
      {"behind-only", "origin/behind-only", 0, 1},
      {"both", "origin/both", 2, 1},
      // Not in sync: its upstream is gone.
      {"gone", "origin/gone", 0, 0, true},
      {"local-upstream", "main", 0, 1},
      {"main", "origin/main", 1, 0},
      {"many", "origin/many", 5, 3},
      {"no-upstream", std::nullopt, 0, 0},
  };

  auto list = list_branches_blocking(c.repo.str());
  ASSERT_TRUE(list.has_value()) << list.error();
  // Stops the test on a length mismatch, which would otherwise let the loop index past the end of
  // expected.
  ASSERT_EQ(list->size(), std::size(expected));
  for (std::size_t i = 0; i < list->size(); ++i) {
    const BranchInfo& got = (*list)[i];
    const Expect& want = expected[i];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.is_current, got.name == "main") << got.name;
    EXPECT_EQ(got.upstream, want.upstream) << got.name;
    EXPECT_EQ(got.ahead, want.ahead) << got.name;
    EXPECT_EQ(got.behind, want.behind) << got.name;
    EXPECT_EQ(got.upstream_gone, want.gone) << got.name;

    // The same numbers as one `rev-list --left-right --count upstream...branch` per branch (a failed
    // count is 0 and 0).
    if (!got.upstream) continue;
    // With upstream on the left of the three dots, the first number is the commits only on the
    // upstream (behind) and the second those only on the branch (ahead). For "both" that is 1,
    // then 2.
    auto counted =
        c.repo.try_git({"rev-list", "--left-right", "--count", *got.upstream + "..." + got.name});
    // Stay 0 when rev-list fails, as it does for "gone", whose upstream no longer resolves.
    std::uint32_t behind = 0, ahead = 0;
    if (counted.exit_code == 0) {
      auto counts = split_white_space(counted.out);
      ASSERT_EQ(counts.size(), 2u) << counted.out;
      behind = parse_count(counts[0]);
      ahead = parse_count(counts[1]);
    }
    EXPECT_EQ(got.ahead, ahead) << got.name;
    EXPECT_EQ(got.behind, behind) << got.name;
  }
}

// Tags named like branches (one made here, one a pull could bring): git's short names turn "main"
// into "heads/main", which checkout takes for a commit to detach at and push for a new branch.
TEST(BranchNames, ATagNamedLikeABranchChangesNoName) {
  ClonedRepo c;
  c.repo.git({"branch", "feature"});
  // From here "main" can mean a tag or a branch, and the two tags below do the same to "feature"
  // and to the remote-tracking name.
  c.repo.git({"tag", "main"});
  c.repo.git({"tag", "feature"});
  c.repo.git({"tag", "origin/main"});

  auto list = list_branches_blocking(c.repo.str());
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, "feature");
  EXPECT_EQ((*list)[1].name, "main");
  EXPECT_EQ((*list)[1].upstream, "origin/main");

  auto opened = open_repo_blocking(c.repo.str());
  ASSERT_TRUE(opened.has_value()) << opened.error();
  // Opening the repository has to give the same plain name as the list.
  EXPECT_EQ(opened->current_branch, "main");

  // Each name the list gave switches to its branch; HEAD stays on a branch.
  for (const char* name : {"feature", "main"}) {
    auto switched = switch_branch_blocking(c.repo.str(), name);
    ASSERT_TRUE(switched.has_value()) << switched.error();
    EXPECT_EQ(switched->outcome, GitOutcome::success) << name << ": " << *switched->raw_stderr;
    // symbolic-ref fails on a detached HEAD and prints the full ref, so this shows that HEAD is on
    // the branch and not merely at its commit, whatever tags share the name.
    EXPECT_EQ(trim(c.repo.git({"symbolic-ref", "HEAD"})), std::string("refs/heads/") + name);
    EXPECT_EQ(switched->data["branch"], name);
  }
  // The loop ended on main, hence "before". This switch also puts HEAD on feature, which the
  // commit and push below depend on.
  EXPECT_EQ(switch_branch_blocking(c.repo.str(), "feature")->data["before"], "main");

  // The next commit lands on the branch, and the first push publishes it under its own name.
  c.repo.write("new.txt", "new\n");
  c.repo.git({"add", "new.txt"});
  auto committed = commit_blocking(c.repo.str(), "on feature");
  ASSERT_TRUE(committed.has_value()) << committed.error();
  EXPECT_EQ(committed->data["branch"], "feature");
  auto pushed = push_blocking(c.repo.str());
  ASSERT_TRUE(pushed.has_value()) << pushed.error();
  EXPECT_EQ(pushed->outcome, GitOutcome::success) << *pushed->raw_stderr;
  // Full ref names on the remote's side: a push under "heads/feature" would show up here as
  // refs/heads/heads/feature.
  EXPECT_EQ(trim(c.remote.git({"for-each-ref", "--format=%(refname)", "refs/heads"})),
            "refs/heads/feature\nrefs/heads/main");
  // feature had no upstream until now, so the first push must also have set it.
  EXPECT_EQ(trim(c.repo.git({"rev-parse", "--symbolic-full-name", "feature@{u}"})),
            "refs/remotes/origin/feature");
}

TEST(ListBranches, EmptyRepositoryDetachedHeadAndFailure) {
  // Without a commit the current branch has no ref yet, so there is nothing to list. That is an
  // empty list, not an error.
  TestRepo empty;
  auto none = list_branches_blocking(empty.str());
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_TRUE(none->empty());

  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  // A second commit gives HEAD~1 something to name, and detaches HEAD at a commit that is not
  // main's tip.
  repo.commit_file("a.txt", "b\n", "two");
  repo.git({"checkout", "-q", "--detach", "HEAD~1"});
  auto detached = list_branches_blocking(repo.str());
  ASSERT_TRUE(detached.has_value());
  ASSERT_EQ(detached->size(), 1u);
  // A detached HEAD is no branch: it gets no entry of its own, and main is not marked as current.
  EXPECT_FALSE((*detached)[0].is_current);

  testing::TempDir outside;
  auto failed = list_branches_blocking(outside.str());
  ASSERT_FALSE(failed.has_value());
  // Listing has no GitResult to carry git's message, so the message comes back as the Expected's
  // error.
  EXPECT_NE(failed.error().find("not a git repository"), std::string::npos) << failed.error();
}

TEST(ListBranches, AnswersThroughTheInvokeTool) {
  ClonedRepo c;
  c.diverge("both", 2, 1);
  // Runs the command in a separate process, with its arguments as JSON text, so the entry point
  // and the JSON writer are covered too.
  auto out = testing::run_command(
      {QUARVEL_INVOKE_PATH, "list_branches", Json{{"repoPath", c.repo.str()}}.dump()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  // Compared as text, which pins the key order and the closing newline as well as the values.
  EXPECT_EQ(out.out,
            R"([{"name":"both","is_current":false,"upstream":"origin/both","ahead":2,"behind":1,)"
            R"("upstream_gone":false},)"
            R"({"name":"main","is_current":true,"upstream":"origin/main","ahead":0,"behind":0,)"
            R"("upstream_gone":false}])"
            "\n");
}

TEST(SwitchBranch, CarriesOverUncommittedChanges) {
  TestRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "two files"});
  repo.git({"branch", "feature"});

  auto clean = switch_branch_blocking(repo.str(), "feature");
  ASSERT_TRUE(clean.has_value()) << clean.error();
  EXPECT_EQ(clean->outcome, GitOutcome::success) << clean->raw_stderr.value_or("");
  // Comparing the whole object also catches an extra or missing key. repo.head() is read after the
  // switch, so "left" is matched against where HEAD is now.
  EXPECT_EQ(clean->data, (Json{{"after", "feature"},
                               {"before", "main"},
                               {"branch", "feature"},
                               {"carriedOverUncommitted", 0},
                               {"left", {{"branch", "feature"}, {"head", repo.head()}}}}));

  repo.write("a.txt", "changed\n");
  repo.write("b.txt", "changed\n");
  repo.write("new.txt", "new\n");
  auto carried = switch_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(carried.has_value());
  EXPECT_EQ(carried->outcome, GitOutcome::success);
  // The trailing "--" makes git read "main" as a revision and not as a path; --no-overwrite-ignore
  // makes git refuse to write over ignored files.
  EXPECT_EQ(carried->command, "git checkout --no-overwrite-ignore main --");
  // Two modified tracked files and one untracked file make 3. Both branches are at the same
  // commit, so the switch has no file to rewrite and the changes stay in place.
  EXPECT_EQ(carried->data["carriedOverUncommitted"], 3);
  EXPECT_EQ(carried->data["before"], "feature");
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_EQ(repo.read("a.txt"), "changed\n");
}

TEST(SwitchBranch, NeverDiscardsALocalChange) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  repo.git({"checkout", "-q", "-b", "other"});
  // a.txt now differs between the two branches, so switching must rewrite the very file that is
  // edited below.
  repo.commit_file("a.txt", "other\n", "two");
  repo.git({"checkout", "-q", "main"});
  repo.write("a.txt", "mine\n");

  // git refuses: the change would be overwritten.
  auto refused = switch_branch_blocking(repo.str(), "other");
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->outcome, GitOutcome::success);
  // A refused switch carries no data, so a caller can't take "after" for a move that took place.
  EXPECT_EQ(refused->data, Json::object());
  EXPECT_NE(refused->raw_stderr.value_or("").find("a.txt"), std::string::npos);

  // A file name is not a branch: it must not be checked out from the index over the change.
  auto path = switch_branch_blocking(repo.str(), "a.txt");
  // The Expected holds a value here: the name passes the check for a leading dash, and the refusal
  // comes as a GitResult.
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->outcome, GitOutcome::success);

  // An option never reaches git (`checkout -f` would throw the change away).
  for (const char* option : {"-f", "--force", "-"}) {
    auto option_like = switch_branch_blocking(repo.str(), option);
    // Here the Expected itself is the error, as the name is turned down before a command is run. A
    // lone "-" is caught by the same rule; git would read it as the previously checked out branch.
    ASSERT_FALSE(option_like.has_value()) << option;
    EXPECT_EQ(option_like.error(), "branch name can't start with \"-\".");
  }

  EXPECT_EQ(repo.read("a.txt"), "mine\n");
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
}

TEST(SwitchBranch, FromADetachedHeadReportsWhatCurrentBranchSays) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  repo.git({"checkout", "-q", "--detach"});
  auto switched = switch_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(switched.has_value());
  EXPECT_EQ(switched->outcome, GitOutcome::success);
  // With no branch to name, "before" is the literal "HEAD", the word git's --abbrev-ref gives for
  // a detached HEAD.
  EXPECT_EQ(switched->data["before"], "HEAD");
}

// A switch that would leave commits only HEAD holds names them and says how to keep them before
// anything runs; it goes ahead once the HEAD the user saw is sent back, and asks again when HEAD has
// moved since. A detached HEAD that a branch or tag holds switches without a word.
TEST(SwitchBranch, AsksBeforeLeavingCommitsOnlyHeadHolds) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  repo.git({"tag", "v1"});
  repo.git({"checkout", "-q", "--detach"});
  // HEAD is detached at a commit that main and v1 both hold, so nothing would be left behind and
  // no confirmation is asked for.
  auto plain = switch_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->outcome, GitOutcome::success) << plain->raw_stderr.value_or("");

  repo.git({"checkout", "-q", "--detach"});
  const std::string first = repo.commit_file("a.txt", "b\n", "try an idea");
  const std::string second = repo.commit_file("a.txt", "c\n", "and another");
  auto refused = switch_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(refused) << refused.error();
  // The question comes as an ordinary result with outcome failed, not as an error in the Expected,
  // so that it can carry data.
  EXPECT_EQ(refused->outcome, GitOutcome::failed);
  const std::string shown = second.substr(0, 7);
  EXPECT_EQ(refused->raw_stderr.value_or(""),
            "switching to main would leave 2 commits that no branch, tag or remote-tracking branch "
            "holds: " +
                shown + " \"and another\" " + first.substr(0, 7) +
                " \"try an idea\". to keep them, make a branch on it first: git branch NAME " +
                shown + ". to leave them, confirm the switch (the reflog keeps them for a while).");
  EXPECT_EQ(refused->data["leftBehindCount"], 2);
  // The text shows seven characters of the hash, but the data holds the full one: this is the
  // value to send back as leave_head.
  EXPECT_EQ(refused->data["leftHead"], second);
  // Newest first: index 0 is "and another", index 1 the older "try an idea".
  EXPECT_EQ(refused->data["leftBehind"][1]["subject"], "try an idea");
  EXPECT_EQ(repo.head(), second) << "nothing ran";

  // Confirmed for an older HEAD: asked again.
  const std::string third = repo.commit_file("a.txt", "d\n", "one more");
  // The confirmation names second while HEAD is at third, so it does not cover the newest commit.
  // The refusal brings the new hash to confirm.
  auto stale = switch_branch_blocking(repo.str(), "main", second);
  ASSERT_TRUE(stale) << stale.error();
  EXPECT_EQ(stale->outcome, GitOutcome::failed);
  EXPECT_EQ(stale->data["leftHead"], third);

  auto left = switch_branch_blocking(repo.str(), "main", third);
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(left->outcome, GitOutcome::success) << left->raw_stderr.value_or("");
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");
}

TEST(CreateBranch, CreatesAtTheStartPointAndSwitches) {
  TestRepo repo;
  const std::string first = repo.commit_file("a.txt", "a\n", "one");
  repo.commit_file("a.txt", "b\n", "two");
  auto created = create_branch_blocking(repo.str(), "feature/x", first);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(created->outcome, GitOutcome::success) << created->raw_stderr.value_or("");
  EXPECT_EQ(created->command, "git checkout --no-overwrite-ignore -b feature/x " + first + " --");
  // "before" is the start point as it was given, not main, the branch HEAD was on; undoing the
  // creation reports the same pair the other way round. "left" has first as its head because HEAD
  // moved there from main's newer tip.
  EXPECT_EQ(created->data, (Json{{"after", "feature/x"},
                                 {"before", first},
                                 {"branch", "feature/x"},
                                 {"from", first},
                                 {"left", {{"branch", "feature/x"}, {"head", first}}}}));
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "feature/x\n");
  EXPECT_EQ(repo.head(), first);

  auto again = create_branch_blocking(repo.str(), "feature/x", "main");
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->outcome, GitOutcome::success);
  EXPECT_EQ(again->data, Json::object());
  EXPECT_NE(again->raw_stderr.value_or("").find("already exists"), std::string::npos);

  // A start point that is a file and no revision is refused by git, not read as a path.
  repo.write("a.txt", "mine\n");
  // The edit above makes a path checkout visible: had git restored a.txt from the index, "mine"
  // would be gone.
  auto path = create_branch_blocking(repo.str(), "y", "a.txt");
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->outcome, GitOutcome::success);
  EXPECT_EQ(repo.read("a.txt"), "mine\n");

  // One bad name and one bad start point, each beside a good partner, so the text shows which
  // argument was refused.
  for (auto [name, start, text] :
       {std::tuple{"-f", "main", "branch name can't start with \"-\"."},
        std::tuple{"z", "--orphan", "start point can't start with \"-\"."}}) {
    auto refused = create_branch_blocking(repo.str(), name, start);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), text);
  }
  // The complete list of branches: none of the refused attempts left a "y", "z" or "-f" behind.
  EXPECT_EQ(repo.git({"branch", "--format=%(refname:short)"}), "feature/x\nmain\n");
}

// Creating a branch elsewhere moves HEAD off a detached HEAD as a switch does: commits only HEAD
// holds are named before anything runs, while a new branch that holds them (at HEAD, or at a
// commit above it) is made without a word.
TEST(CreateBranch, NeverLeavesCommitsOnlyADetachedHeadHolds) {
  struct Case {
    const char* name;
    bool own_commits;   // HEAD holds a commit of its own
    // Placeholders, because the hashes are not known until the loop has built the repository.
    std::string start;  // "@head" for HEAD's hash, "@above" for a commit above HEAD
    bool created;
  };
  const std::vector<Case> cases = {
      {"a commit of its own, a new branch at main", true, "main", false},
      {"a commit of its own, a new branch at it", true, "@head", true},
      {"a commit of its own, a new branch above it", true, "@above", true},
      {"nothing of its own, a new branch at main", false, "main", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "one");
    repo.git({"checkout", "-q", "--detach"});
    if (c.own_commits) repo.commit_file("a.txt", "b\n", "try an idea");
    // Read before the commit above is made, so it stays the hash HEAD is returned to.
    const std::string head = repo.head();
    std::string start = c.start;
    if (start == "@head") start = head;
    if (start == "@above") {
      repo.commit_file("a.txt", "c\n", "above");
      start = repo.head();
      // Goes back down, leaving the upper commit on no branch. A branch made there still holds
      // HEAD's commit, its ancestor, so nothing is lost by moving.
      repo.git({"checkout", "-q", "--detach", head});
    }
    auto created = create_branch_blocking(repo.str(), "rescue", start);
    ASSERT_TRUE(created) << created.error();
    if (c.created) {
      EXPECT_EQ(created->outcome, GitOutcome::success) << created->raw_stderr.value_or("");
      EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "rescue");
      continue;
    }
    EXPECT_EQ(created->outcome, GitOutcome::failed);
    const std::string shown = head.substr(0, 7);
    // The singular wording for one commit ("it", not "them"). The advice differs from the switch's
    // too: creating takes no leave_head, so leaving the commit is confirmed through a switch.
    EXPECT_EQ(created->raw_stderr.value_or(""),
              "creating rescue from main would leave 1 commit that no branch, tag or "
              "remote-tracking branch holds: " +
                  shown +
                  " \"try an idea\". to keep it, make a branch on it first: git branch "
                  "NAME " +
                  shown +
                  ". to leave it, switch away first and confirm (the reflog keeps it for a "
                  "while).");
    EXPECT_EQ(created->data["leftHead"], head);
    EXPECT_EQ(created->data["leftBehindCount"], 1);
    EXPECT_EQ(repo.head(), head) << "nothing ran";
    EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "HEAD");
    // The refusal comes before the branch is made, so there is no half-finished creation to clean
    // up.
    EXPECT_EQ(repo.git({"branch", "--list", "rescue"}), "");
  }
}

TEST(UndoCreateBranch, GoesBackAndDeletesWhileTheBranchHasNoCommitsOfItsOwn) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  repo.git({"checkout", "-q", "-b", "feature"});

  // feature is still at main, so main..feature is empty and the undo may go ahead.
  auto undone = undo_create_branch_blocking(repo.str(), "feature", "main");
  ASSERT_TRUE(undone.has_value()) << undone.error();
  // The whole serialized form: raw_stderr is null on success, and the command shows both steps.
  // The checkout comes first because git won't delete the branch HEAD is on.
  EXPECT_EQ(
      serialize_git_result(*undone),
      R"({"success":true,"auth_error":false,"network_error":false,"conflict":false,)"
      R"("non_fast_forward":false,"raw_stderr":null,"data":{"after":"main",)"
      R"("before":"feature"},"command":"git checkout --no-overwrite-ignore main -- && git branch -d feature"})");
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_EQ(repo.git({"branch", "--format=%(refname:short)"}), "main\n");
}

TEST(UndoCreateBranch, RefusesOnceTheBranchHasCommits) {
  struct Case {
    int commits;
    const char* text;
  };
  // One and three commits cover both the singular and the plural text.
  const Case cases[] = {
      {1, "feature already has 1 commit of its own. switch away instead of undoing its creation."},
      {3, "feature already has 3 commits of its own. switch away instead of undoing its creation."},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "one");
    repo.git({"checkout", "-q", "-b", "feature"});
    for (int i = 0; i < c.commits; ++i) repo.commit_file("f.txt", std::to_string(i), "own");
    const std::string tip = repo.head();
    auto refused = undo_create_branch_blocking(repo.str(), "feature", "main");
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->outcome, GitOutcome::success);
    EXPECT_EQ(refused->raw_stderr, c.text);
    // The result still names the command that was asked for, though the checks below show that
    // neither half of it took effect.
    EXPECT_EQ(refused->command,
              "git checkout --no-overwrite-ignore main -- && git branch -d feature");
    EXPECT_EQ(refused->data, Json::object());
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "feature\n");
    EXPECT_EQ(repo.head(), tip);
  }
}

TEST(UndoCreateBranch, ReportsGitsRefusalForUnknownNames) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  repo.git({"checkout", "-q", "-b", "other"});
  auto unknown = undo_create_branch_blocking(repo.str(), "nope", "main");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_NE(unknown->outcome, GitOutcome::success);
  // Counting main..nope fails in git, and git's own message, which names the unknown branch, is
  // passed on.
  EXPECT_NE(unknown->raw_stderr.value_or("").find("nope"), std::string::npos);
  // The failed count is the command's failure: nothing was switched on the way.
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "other\n");

  // No branch named feature exists here either, yet the error is about the dash: the arguments are
  // checked before git is asked about the branch.
  auto refused = undo_create_branch_blocking(repo.str(), "feature", "-main");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "start point can't start with \"-\".");
}

// "@{-1}" is the branch checked out before: as a new branch's name git would make (or, undoing,
// delete) that other branch while the answer names "@{-1}". Names are taken as written or refused.
TEST(CreateBranch, ANameGitWouldReadAsAnEarlierBranchIsRefused) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  repo.git({"checkout", "-q", "-b", "earlier"});
  // The two checkouts give "@{-1}" a meaning, the branch earlier; without them git would have
  // nothing to resolve it to.
  repo.git({"checkout", "-q", "main"});
  // Every ref with its hash, so comparing it at the end shows a ref that was made, moved or
  // deleted.
  const std::string refs_before = repo.git({"for-each-ref"});
  auto created = create_branch_blocking(repo.str(), "@{-1}", "HEAD");
  ASSERT_TRUE(created.has_value());
  EXPECT_NE(created->outcome, GitOutcome::success);
  EXPECT_EQ(created->raw_stderr.value_or(""), "'@{-1}' is not a valid branch name.");
  // earlier has no commits beyond main, so the check for own commits would not protect it: if the
  // name were resolved, the branch would be deleted.
  auto undone = undo_create_branch_blocking(repo.str(), "@{-1}", "main");
  ASSERT_TRUE(undone.has_value());
  EXPECT_NE(undone->outcome, GitOutcome::success);
  EXPECT_EQ(repo.git({"for-each-ref"}), refs_before) << "the earlier branch was made or deleted";
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
}

}  // namespace
}  // namespace quarvel
