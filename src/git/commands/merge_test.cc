/*
 * Drives the merge preview, the merge, its continuation and its abort against temporary
 * repositories with real git, and checks both the answers and the state left on disk. The parser
 * for conflict listings is the exception, being fed fixed text. A shared fixture builds diverging
 * branches, and each test makes its own copy, so a merge left paused in one can't reach another.
 * The later tests also cover rebase, because both operations share the check for work done during
 * a pause and the rule for a branch that shares its name with a tag. Within a test the order
 * matters: a merge must stop on a conflict before it can be continued or aborted.
 */
#include "git/commands/merge.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"
#include "support/history_fixture.h"

#include <cstdio>
#include <functional>

namespace quarvel {
namespace {

using testing::EditorTrap;
using testing::TestRepo;
namespace fs = std::filesystem;

TEST(ParseMergeTreeConflicts, TakesEachPathOnceUpToTheMessages) {
  // The output is git's raw text and files is the exact list expected, so order and duplicates
  // count as well as content.
  struct Case {
    const char* output;
    std::vector<std::string> files;
  };
  // The first case lists notes.txt at three stages and must yield it once; its last message holds
  // a tab, so no.txt would slip in if reading went on past the blank line. A listing on the first
  // line yields nothing because the loop starts at the second. In the quoted case the octal
  // escapes \303\251 become the bytes C3 and A9: 3*64+0*8+3 is 195 and 2*64+5*8+1 is 169.
  const Case cases[] = {
      {"4b825dc\n"
       "100644 aaa 1\tnotes.txt\n100644 bbb 2\tnotes.txt\n100644 ccc 3\tnotes.txt\n"
       "100644 ddd 2\tsrc/app.cc\n\nAuto-merging notes.txt\nCONFLICT (content): x\tno.txt\n",
       {"notes.txt", "src/app.cc"}},
      {"4b825dc\r\n100644 aaa 1\tcrlf.txt\r\n\r\n", {"crlf.txt"}},
      {"4b825dc\n100644 aaa 1\tpath\twith extra\n", {"path"}},  // to the next tab, no messages
      {"4b825dc\nno tab on this line\n100644 aaa 2\tkept.txt\n", {"kept.txt"}},
      {"100644 aaa 1\tfirst line is the tree\n", {}},
      {"", {}},
      // Names git quotes come back as they are on disk.
      {"4b825dc\n100644 aaa 1\t\"<img src=x onerror=\\\"x()\\\"> 'q'.txt\"\n"
       "100644 aaa 2\t\"back\\\\slash \\303\\251 tab\\there\"\n",
       {"<img src=x onerror=\"x()\"> 'q'.txt", "back\\slash \xc3\xa9 tab\there"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_merge_tree_conflicts(c.output), c.files) << c.output;
}

// main and two branches from one base: "ahead" only adds commits on top of main, "other" changes
// notes.txt in a way that collides with main's own change, "side" touches another file.
struct MergeRepo {
  // Each side branch starts from the base commit, and main gets its own commit last. That last
  // commit is what makes main diverge: without it HEAD would be an ancestor of every branch, each
  // merge would fast-forward, and "other" would have nothing to collide with.
  MergeRepo() {
    repo.commit_file("notes.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "ahead"});
    repo.commit_file("ahead.txt", "1\n", "ahead 1");
    repo.commit_file("ahead.txt", "2\n", "ahead 2");
    repo.git({"checkout", "-q", "-b", "other", "main"});
    repo.commit_file("notes.txt", "theirs\n", "theirs");
    repo.commit_file("other.txt", "o\n", "other file");
    repo.git({"checkout", "-q", "-b", "side", "main"});
    repo.commit_file("side.txt", "s\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("notes.txt", "ours\n", "ours");
  }
  TestRepo repo;
};

TEST(MergePreview, PredictsEachOutcomeWithoutTouchingTheRepository) {
  MergeRepo m;
  const auto& repo = m.repo;
  // Kept to prove at the end that no preview moved main.
  const std::string head = repo.head();
  repo.git({"branch", "contained", "HEAD~1"});
  repo.git({"branch", "at-head", "HEAD"});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.git({"reset", "-q", "--hard", "main~1"});  // topic = base, so "ahead" fast-forwards it
  repo.git({"checkout", "-q", "main"});

  // The branch is the one checked out before the preview, since the prediction is always made from
  // HEAD.
  struct Case {
    std::string branch;
    std::string target;
    std::string outcome;
    std::uint32_t commits;
    std::vector<std::string> files;
  };
  // "other" brings two commits, but only notes.txt was changed on both sides, so other.txt isn't
  // listed. "contained" is main's parent: it brings 0 commits, yet HEAD is not its ancestor, so
  // the answer comes from merge-tree and is "clean". "at-head" also brings 0, but a commit is its
  // own ancestor, so it is "fastForward".
  const Case cases[] = {
      {"main", "side", "clean", 1, {}},         {"main", "other", "conflict", 2, {"notes.txt"}},
      {"main", "contained", "clean", 0, {}},    {"main", "at-head", "fastForward", 0, {}},
      {"topic", "ahead", "fastForward", 2, {}},
  };
  for (const auto& c : cases) {
    repo.git({"checkout", "-q", c.branch});
    auto preview = merge_preview_blocking(repo.str(), c.target);
    ASSERT_TRUE(preview) << c.target << ": " << preview.error();
    EXPECT_EQ(preview->outcome, c.outcome) << c.target;
    EXPECT_EQ(preview->commits, c.commits) << c.target;
    EXPECT_EQ(preview->files, c.files) << c.target;
    EXPECT_EQ(preview->current_branch, c.branch);
  }
  // The loop ends on topic, so main has to be checked out again before its head can be compared
  // with the one saved at the start.
  repo.git({"checkout", "-q", "main"});
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  // git writes MERGE_HEAD when a real merge stops, so its absence shows that the predicted
  // conflict started no merge.
  EXPECT_FALSE(fs::exists(repo.path() / ".git" / "MERGE_HEAD"));
  EXPECT_EQ(answer_json(*merge_preview_blocking(repo.str(), "other")),
            R"({"outcome":"conflict","commits":2,"files":["notes.txt"],"current_branch":"main"})");
}

// A missing branch has to be named in the error so the reader can tell which target failed. A
// target with a leading dash gets a fixed text, because check_target turns it down before git
// could take it for an option.
TEST(MergePreview, RejectsBadTargetsBeforeChangingAnything) {
  MergeRepo m;
  auto missing = merge_preview_blocking(m.repo.str(), "no-such-branch");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no-such-branch"), std::string::npos) << missing.error();
  auto option = merge_preview_blocking(m.repo.str(), "--output=x");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error(), "target can't start with \"-\".");
}

TEST(MergeBranch, FastForwardsAndMergesCleanlyWithTheirData) {
  MergeRepo m;
  const auto& repo = m.repo;
  EditorTrap trap(repo);
  // topic starts at the base commit, which "ahead" extends by two, so HEAD is an ancestor of the
  // target and the merge only moves the branch.
  repo.git({"checkout", "-q", "-b", "topic", "main~1"});
  const std::string before = repo.head();
  auto ff = merge_branch_blocking(repo.str(), "ahead");
  ASSERT_TRUE(ff) << ff.error();
  EXPECT_EQ(ff->outcome, GitOutcome::success);
  EXPECT_EQ(ff->command, "git merge --no-edit ahead");
  // Hashes are compared in their seven-character form. The before value must be read ahead of the
  // merge, as topic points elsewhere afterwards.
  const Json expected_ff = {{"after", repo.head().substr(0, 7)},
                            {"before", before.substr(0, 7)},
                            {"branch", "topic"},
                            {"commits", 2},
                            {"fastForward", true},
                            {"target", "ahead"}};
  EXPECT_EQ(ff->data, expected_ff);

  // main and "side" each have a commit the other lacks, so this merge can't fast-forward and needs
  // a merge commit, the case where git would normally open an editor for the message.
  repo.git({"checkout", "-q", "main"});
  const std::string main_before = repo.head();
  auto clean = merge_branch_blocking(repo.str(), "side");
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_EQ(clean->outcome, GitOutcome::success);
  EXPECT_EQ(clean->data["fastForward"], false);
  EXPECT_EQ(clean->data["commits"], 1);
  EXPECT_EQ(clean->data["before"], main_before.substr(0, 7));
  EXPECT_EQ(clean->data["after"], repo.head().substr(0, 7));
  EXPECT_EQ(repo.git({"rev-list", "--count", "--merges", "HEAD"}), "1\n");  // a merge commit
  EXPECT_FALSE(trap.fired());
}

TEST(MergeBranch, StopsOnConflictsAndLeavesTheMergeInProgress) {
  MergeRepo m;
  const auto& repo = m.repo;
  EditorTrap trap(repo);
  auto r = merge_branch_blocking(repo.str(), "other");
  ASSERT_TRUE(r) << r.error();
  // The whole serialized answer is compared, so a changed field name or order fails here. A
  // conflict has success false but carries no error text: raw_stderr is null and the files are in
  // data.
  EXPECT_EQ(serialize_git_result(*r),
            R"({"success":false,"auth_error":false,"network_error":false,"conflict":true,)"
            R"("non_fast_forward":false,"raw_stderr":null,)"
            R"("data":{"branch":"main","files":["notes.txt"],"target":"other"},)"
            R"("command":"git merge --no-edit other"})");
  EXPECT_TRUE(fs::exists(repo.path() / ".git" / "MERGE_HEAD"));

  // Still unmerged: a conflict answer with the commit's command line, and no commit.
  const std::string head = repo.head();
  auto early = continue_merge_blocking(repo.str());
  ASSERT_TRUE(early) << early.error();
  EXPECT_EQ(early->outcome, GitOutcome::conflict);
  EXPECT_EQ(early->command, "git commit --no-edit");
  EXPECT_EQ(early->data, (Json{{"branch", "main"}, {"files", {"notes.txt"}}}));
  EXPECT_EQ(repo.head(), head);

  // Staging the file is what clears its unmerged entries; writing the text alone would leave the
  // next continue answering a conflict again.
  repo.write("notes.txt", "ours and theirs\n");
  repo.git({"add", "notes.txt"});
  auto done = continue_merge_blocking(repo.str());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->outcome, GitOutcome::success);
  // The resolved list still names notes.txt although nothing is unmerged by now, because the files
  // the merge stopped on are read before the commit ends the merge.
  EXPECT_EQ(
      done->data,
      (Json{{"after", repo.head().substr(0, 7)}, {"branch", "main"}, {"resolved", {"notes.txt"}}}));
  // The subject is the one git prepared when the merge stopped, which the commit takes over
  // unedited.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Merge branch 'other'\n");
  EXPECT_FALSE(fs::exists(repo.path() / ".git" / "MERGE_HEAD"));
  EXPECT_FALSE(trap.fired());
}

TEST(MergeBranch, FailuresAnswerGitsTextAndAbortUndoesTheMerge) {
  MergeRepo m;
  const auto& repo = m.repo;
  // Local changes in the way: git refuses to start, nothing is unmerged.
  repo.write("notes.txt", "uncommitted\n");
  // The answer is a failed result and not an error, since git ran and refused. It must not count
  // as a conflict either: no merge is in progress, so there would be nothing to continue or abort.
  auto refused = merge_branch_blocking(repo.str(), "other");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_NE(refused->outcome, GitOutcome::success);
  EXPECT_NE(refused->outcome, GitOutcome::conflict);
  EXPECT_EQ(refused->data, Json::object());
  EXPECT_NE(refused->raw_stderr->find("would be overwritten"), std::string::npos);
  EXPECT_EQ(repo.read("notes.txt"), "uncommitted\n");
  // Drops the local change so that the later merge can start and reach its conflict.
  repo.git({"checkout", "--", "notes.txt"});

  // An unknown target gives an error instead of a failed result, because resolving and counting
  // its commits comes before the merge is run.
  auto unknown = merge_branch_blocking(repo.str(), "no-such-branch");
  EXPECT_FALSE(unknown);
  auto option = merge_branch_blocking(repo.str(), "-s");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error(), "target can't start with \"-\".");

  EXPECT_FALSE(abort_merge_blocking(repo.str()));  // nothing to abort: git's message
  // Saved before the merge, so that the abort can be shown to restore both the commit and the
  // file's text.
  const std::string head = repo.head();
  ASSERT_EQ(merge_branch_blocking(repo.str(), "other")->outcome, GitOutcome::conflict);
  ASSERT_TRUE(abort_merge_blocking(repo.str())) << "abort";
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.read("notes.txt"), "ours\n");
  EXPECT_FALSE(fs::exists(repo.path() / ".git" / "MERGE_HEAD"));
}

TEST(ContinueMerge, AnswersAFailedCommitWithGitsText) {
  MergeRepo m;
  const auto& repo = m.repo;
  ASSERT_EQ(merge_branch_blocking(repo.str(), "other")->outcome, GitOutcome::conflict);
  repo.write("notes.txt", "resolved\n");
  repo.git({"add", "notes.txt"});
  // The conflict is already resolved and staged, so the hook's exit code 1 is the one thing that
  // stops the commit.
  repo.write(".git/hooks/pre-commit", "#!/bin/sh\necho 'hook says no' >&2\nexit 1\n");
  // git skips a hook that isn't executable, and the commit would then succeed.
  fs::permissions(repo.path() / ".git/hooks/pre-commit", fs::perms::owner_all);
  auto r = continue_merge_blocking(repo.str());
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->outcome, GitOutcome::success);
  EXPECT_NE(r->outcome, GitOutcome::conflict);
  EXPECT_EQ(r->raw_stderr, "hook says no\n");
  // A commit stopped by a hook leaves the merge in progress, so it can be continued again or
  // aborted.
  EXPECT_TRUE(fs::exists(repo.path() / ".git" / "MERGE_HEAD"));
}

// With no branch checked out the merge still goes through, and the answer gives "HEAD" where a
// branch name would stand.
TEST(MergeBranch, MergesOnADetachedHead) {
  MergeRepo m;
  m.repo.git({"checkout", "-q", "--detach", "main"});
  auto r = merge_branch_blocking(m.repo.str(), "side");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->outcome, GitOutcome::success);
  EXPECT_EQ(r->data["branch"], "HEAD");
}

}  // namespace
}  // namespace quarvel

#include "git/commands/rebase.h"

namespace quarvel {
namespace {

// A paused merge and a paused rebase, each with work done during the pause: the abort names the files
// it would throw away and runs only once all of them are confirmed; the operation's own files (the
// conflicted one, resolved or not, and the cleanly merged one as git left it) are never named, nor a
// change the abort keeps.
TEST(AbortAfterPause, NamesTheWorkDoneDuringThePauseBeforeThrowingItAway) {
  // during_pause is the work done after the operation stops, and named is what the abort must list
  // before it discards anything; an empty list means it may run at once.
  struct Case {
    const char* what;
    PausedKind kind;
    std::function<void(const testing::TestRepo&)> during_pause;
    std::vector<std::string> named;
  };
  // The returned function runs after edit has returned, so it captures by value; references to the
  // parameters would dangle. The copied pointers stay valid because they point to string literals.
  const auto edit = [](const char* path, const char* text, bool stage) {
    return [=](const testing::TestRepo& repo) {
      repo.write(path, text);
      if (stage) repo.git({"add", path});
    };
  };
  // The same unstaged edit of c.txt is expected to be named for a rebase but not for a merge,
  // whose abort keeps it. Once staged, it is named for the merge too.
  const Case cases[] = {
      {"merge, nothing done", PausedKind::merge, [](const testing::TestRepo&) {}, {}},
      {"merge, a new file staged", PausedKind::merge, edit("e.txt", "new\n", true), {"e.txt"}},
      {"merge, an untouched file staged",
       PausedKind::merge,
       edit("c.txt", "mine\n", true),
       {"c.txt"}},
      {"merge, the merged file changed and staged",
       PausedKind::merge,
       edit("b.txt", "mine\n", true),
       {"b.txt"}},
      {"merge, an untouched file edited (the abort keeps it)",
       PausedKind::merge,
       edit("c.txt", "mine\n", false),
       {}},
      {"merge, the conflict resolved", PausedKind::merge, edit("a.txt", "resolved\n", true), {}},
      {"rebase, nothing done", PausedKind::rebase, [](const testing::TestRepo&) {}, {}},
      {"rebase, an untouched file edited",
       PausedKind::rebase,
       edit("c.txt", "mine\n", false),
       {"c.txt"}},
      {"rebase, a new file staged", PausedKind::rebase, edit("e.txt", "new\n", true), {"e.txt"}},
      {"rebase, the picked file edited",
       PausedKind::rebase,
       edit("b.txt", "mine\n", false),
       {"b.txt"}},
      {"rebase, the conflict resolved", PausedKind::rebase, edit("a.txt", "resolved\n", true), {}},
  };
  for (const Case& c : cases) {
    testing::TestRepo repo;
    // a.txt is changed on both branches and conflicts, b.txt only on topic and so applies cleanly,
    // and c.txt on neither.
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) repo.write(f, std::string(f) + "\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "base"});
    repo.git({"checkout", "-q", "-b", "topic"});
    repo.write("a.txt", "topic\n");
    repo.write("b.txt", "topic b\n");
    repo.git({"commit", "-q", "-am", "topic"});
    repo.git({"checkout", "-q", "main"});
    repo.write("a.txt", "main\n");
    repo.git({"commit", "-q", "-am", "main"});
    // The merge runs from main and the rebase from topic, so both bring topic's commit onto main's
    // and stop on a.txt. try_git is used because git is expected to fail here.
    if (c.kind == PausedKind::merge) {
      repo.try_git({"merge", "topic"});
    } else {
      repo.git({"checkout", "-q", "topic"});
      repo.try_git({"rebase", "main"});
    }
    // Checks that the operation really paused on a.txt alone; otherwise the expectations below
    // would mean nothing.
    ASSERT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "a.txt\n") << c.what;
    c.during_pause(repo);
    // Taken after the pause's work, so it can show that a refused abort left the index and the
    // files as they were.
    const std::string status = repo.git({"status", "--porcelain"});

    auto changed = changes_since_pause(repo.str(), c.kind);
    ASSERT_TRUE(changed) << c.what << ": " << changed.error();
    EXPECT_EQ(*changed, c.named) << c.what;
    auto abort = [&](const std::vector<std::string>& confirmed) {
      return c.kind == PausedKind::merge ? abort_merge_blocking(repo.str(), confirmed)
                                         : abort_rebase_blocking(repo.str(), confirmed);
    };
    // Cases that name nothing skip the refusal, since an abort without confirmation would go
    // straight through.
    if (!c.named.empty()) {
      auto refused = abort({});
      ASSERT_TRUE(refused) << c.what << ": " << refused.error();
      EXPECT_FALSE(refused->aborted) << c.what;
      EXPECT_EQ(refused->changed_since_pause, c.named) << c.what;
      EXPECT_EQ(repo.git({"status", "--porcelain"}), status) << c.what << ": nothing may change";
      EXPECT_EQ(answer_json(*refused), Json({{"changed_since_pause", c.named}}).dump()) << c.what;
    }
    // Confirming exactly the named files is enough for the abort to run, and the finished abort is
    // answered as null.
    auto aborted = abort(c.named);
    ASSERT_TRUE(aborted) << c.what << ": " << aborted.error();
    EXPECT_TRUE(aborted->aborted) << c.what;
    EXPECT_EQ(answer_json(*aborted), "null");
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "MERGE_HEAD")) << c.what;
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "rebase-merge")) << c.what;
  }
  std::printf(
      "files checked: %zu paused operations, each abort refused until the files changed "
      "during the pause were confirmed\n",
      std::size(cases));
}

// A tag named like a branch wins git's own lookup of the name ("refname is ambiguous"): a plain
// `git merge feature` takes the tag and finds nothing to merge. The branch is what the page means.
TEST(MergeAndRebase, ABranchNamedLikeATagIsTheBranch) {
  // The tag stays on the base commit while the branch of the same name goes one commit further, so
  // the count of incoming commits tells which of the two was taken: 0 for the tag, 1 for the
  // branch.
  const auto history = [](const TestRepo& repo) {
    repo.commit_file("base.txt", "b\n", "base");
    repo.git({"tag", "feature"});
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.commit_file("f.txt", "f\n", "feature work");
    repo.git({"checkout", "-q", "main"});
  };
  {
    // Shows that the ambiguity is real: given the bare name, git picks the tag and counts nothing
    // to bring in.
    TestRepo plain;
    history(plain);
    EXPECT_EQ(plain.git({"rev-list", "--count", "HEAD..feature"}), "0\n");
  }
  TestRepo repo;
  history(repo);
  auto preview = merge_preview_blocking(repo.str(), "feature");
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->commits, 1u);
  EXPECT_EQ(preview->outcome, "fastForward");
  auto merged = merge_branch_blocking(repo.str(), "feature");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->outcome, GitOutcome::success) << merged->raw_stderr.value_or("");
  // The command holds the full ref that git was given, while the target in data stays the name the
  // caller passed.
  EXPECT_EQ(merged->command, "git merge --no-edit refs/heads/feature");
  EXPECT_EQ(merged->data["target"], "feature");
  EXPECT_EQ(merged->data["commits"], 1);
  EXPECT_EQ(repo.read("f.txt"), "f\n");

  TestRepo other;
  history(other);
  // Gives main a commit of its own to replay. The presence of f.txt afterwards shows that it
  // landed on the branch, because the tagged commit lacks that file.
  other.commit_file("m.txt", "m\n", "main work");
  auto rebased = rebase_branch_blocking(other.str(), "feature");
  ASSERT_TRUE(rebased) << rebased.error();
  EXPECT_EQ(rebased->outcome, GitOutcome::success) << rebased->raw_stderr.value_or("");
  EXPECT_EQ(rebased->command, "git rebase refs/heads/feature");
  EXPECT_EQ(rebased->data["target"], "feature");
  EXPECT_EQ(other.read("f.txt"), "f\n");

  // No tag of the name: the branch goes to git by its name, as before.
  TestRepo named;
  history(named);
  named.git({"tag", "-d", "feature"});
  auto by_name = merge_branch_blocking(named.str(), "feature");
  ASSERT_TRUE(by_name) << by_name.error();
  EXPECT_EQ(by_name->command, "git merge --no-edit feature");
}

}  // namespace
}  // namespace quarvel
