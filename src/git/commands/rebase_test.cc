/*
 * Runs the rebase functions on real temporary repositories and compares their answers with what
 * git left behind. RebaseRepo sets up a branch whose replay stops twice, which the flow, abort,
 * subfolder and worktree tests start from. The other tests build smaller histories, or write git's
 * counter files by hand to reach states a real rebase seldom shows. Steps within a test build on
 * each other, since each call changes the repository that the next one reads.
 */
#include "git/commands/rebase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "support/git_fixture.h"
#include "support/history_fixture.h"

namespace quarvel {
namespace {

using testing::EditorTrap;
using testing::RemoteSet;
using testing::TestRepo;
using testing::write_file;
namespace fs = std::filesystem;

// feature: three commits on base (one.txt, two.txt, three.txt); main: one commit that changes
// two.txt and three.txt, so replaying feature on main stops at its second and its third commit.
struct RebaseRepo {
  // Both shared files exist in the base commit, so each side changes the same line and the replay
  // conflicts. one.txt is new on feature and applies cleanly. The constructor ends on feature,
  // because a rebase moves the branch that is checked out.
  RebaseRepo() {
    repo.commit_file("two.txt", "base\n", "base two");
    repo.commit_file("three.txt", "base\n", "base three");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.commit_file("one.txt", "feature\n", "feature one");
    repo.commit_file("two.txt", "feature\n", "feature two");
    repo.commit_file("three.txt", "feature\n", "feature three");
    repo.git({"checkout", "-q", "main"});
    repo.write("two.txt", "main\n");
    repo.write("three.txt", "main\n");
    repo.git({"commit", "-q", "-am", "main changes"});
    repo.git({"checkout", "-q", "feature"});
  }
  // Staging the file is what marks it as merged; the commit itself is left to "rebase --continue".
  // The text differs from main's, so the resolved commit still changes something and is not empty.
  void resolve(const std::string& file) const {
    repo.write(file, "resolved\n");
    repo.git({"add", file});
  }
  TestRepo repo;
};

TEST(RebaseFlow, StopsAtTheSecondCommitThenAtTheThirdThenFinishes) {
  RebaseRepo r;
  const auto& repo = r.repo;
  EditorTrap trap(repo);
  auto preflight = rebase_preflight_blocking(repo.str(), "main");
  ASSERT_TRUE(preflight) << preflight.error();
  // Compared as text, so the order of the keys and the null upstream are checked as well.
  EXPECT_EQ(answer_json(*preflight),
            R"({"current_branch":"feature","target":"main","total_commits":3,)"
            R"("already_pushed_count":0,"has_upstream":false,"upstream":null})");

  auto stopped = rebase_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->outcome, GitOutcome::conflict);
  EXPECT_EQ(stopped->command, "git rebase main");
  EXPECT_EQ(stopped->data,
            (Json{{"branch", "feature"}, {"files", {"two.txt"}}, {"target", "main"}}));
  auto status = rebase_status_blocking(repo.str());
  EXPECT_TRUE(status.in_progress);
  // The commit for one.txt went through as the first of three; the one for two.txt is the second
  // and stopped.
  EXPECT_EQ(status.current, 2u);
  EXPECT_EQ(status.total, 3u);

  // Nothing was resolved yet, so going on answers the same file again and the counter stays at 2.
  // The branch now reads "HEAD", because git detaches it while a rebase is paused.
  auto unresolved = continue_rebase_blocking(repo.str());
  ASSERT_TRUE(unresolved) << unresolved.error();
  EXPECT_EQ(unresolved->outcome, GitOutcome::conflict);
  EXPECT_EQ(unresolved->data, (Json{{"branch", "HEAD"}, {"files", {"two.txt"}}}));
  EXPECT_EQ(rebase_status_blocking(repo.str()).current, 2u);

  r.resolve("two.txt");
  auto third = continue_rebase_blocking(repo.str());
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->outcome, GitOutcome::conflict);
  EXPECT_EQ(third->command, "git rebase --continue");
  EXPECT_EQ(third->data, (Json{{"branch", "HEAD"}, {"files", {"three.txt"}}}));  // no target
  EXPECT_EQ(rebase_status_blocking(repo.str()).current, 3u);

  r.resolve("three.txt");
  auto done = continue_rebase_blocking(repo.str());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->outcome, GitOutcome::success);
  EXPECT_EQ(done->data, (Json{{"after", repo.head().substr(0, 7)}, {"branch", "HEAD"}}));
  EXPECT_EQ(answer_json(rebase_status_blocking(repo.str())),
            R"({"in_progress":false,"current":0,"total":0})");
  // The branch itself has moved onto main and none of its three commits was lost on the way.
  EXPECT_EQ(repo.git({"rev-list", "--count", "main..feature"}), "3\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "feature three\n");  // message kept
  EXPECT_FALSE(trap.fired());
}

TEST(RebaseFlow, AbortReturnsTheBranchToWhereItWas) {
  RebaseRepo r;
  const std::string head = r.repo.head();
  // The rebase has to be paused here, or the abort below would have nothing to undo.
  ASSERT_EQ(rebase_branch_blocking(r.repo.str(), "main")->outcome, GitOutcome::conflict);
  ASSERT_TRUE(abort_rebase_blocking(r.repo.str()));
  EXPECT_EQ(r.repo.head(), head);
  EXPECT_FALSE(rebase_status_blocking(r.repo.str()).in_progress);
  // The first abort ended the rebase, so a second one comes back as an error and not as a result
  // with an outcome.
  auto again = abort_rebase_blocking(r.repo.str());
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("No rebase in progress"), std::string::npos) << again.error();
}

TEST(RebaseBranch, SucceedsWithDataAndFailsWithoutConflictsAsAPlainFailure) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.commit_file("f.txt", "f\n", "feature");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("m.txt", "m\n", "main");
  repo.git({"checkout", "-q", "feature"});

  // Already based on its own tip: nothing to replay, HEAD stays.
  auto noop = rebase_branch_blocking(repo.str(), "feature");
  ASSERT_TRUE(noop) << noop.error();
  EXPECT_EQ(noop->outcome, GitOutcome::success);
  EXPECT_EQ(noop->data["commits"], 0);
  EXPECT_EQ(noop->data["before"], noop->data["after"]);

  // An uncommitted change to a tracked file makes git refuse before it picks anything. No file is
  // unmerged, so the answer must be a plain failure with empty data and git's error text, not a
  // conflict.
  repo.write("f.txt", "uncommitted\n");
  auto dirty = rebase_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(dirty) << dirty.error();
  EXPECT_NE(dirty->outcome, GitOutcome::success);
  EXPECT_NE(dirty->outcome, GitOutcome::conflict);
  EXPECT_EQ(dirty->data, Json::object());
  EXPECT_FALSE(dirty->raw_stderr->empty());
  // Puts the committed text back, so that the next rebase starts from an unchanged working tree.
  repo.git({"checkout", "--", "f.txt"});

  const std::string before = repo.head();
  auto ok = rebase_branch_blocking(repo.str(), "main");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->outcome, GitOutcome::success);
  // Only the commit for f.txt lies in main..feature, hence 1. The tip is read again after the
  // rebase, as replaying that commit gave it a new hash.
  EXPECT_EQ(ok->data, (Json{{"after", repo.head().substr(0, 7)},
                            {"before", before.substr(0, 7)},
                            {"branch", "feature"},
                            {"commits", 1},
                            {"target", "main"}}));

  for (const char* target : {"--onto=main", "-i"}) {
    auto refused = rebase_branch_blocking(repo.str(), target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "target can't start with \"-\".");
  }
  // An unknown name fails while the target is resolved or counted, so both functions return an
  // error and there is no git result to look at.
  EXPECT_FALSE(rebase_branch_blocking(repo.str(), "no-such-branch"));
  EXPECT_FALSE(rebase_preflight_blocking(repo.str(), "no-such-branch"));
}

TEST(RebasePreflight, CountsTheCommitsTheUpstreamAlreadyHas) {
  RemoteSet remotes;
  const auto& repo = remotes.a;
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.commit_file("f1.txt", "1\n", "f1");
  repo.commit_file("f2.txt", "2\n", "f2");
  // "-u" makes origin/feature the upstream that the preflight looks up.
  repo.git({"push", "-q", "-u", "origin", "feature"});

  struct Case {
    const char* label;
    std::uint32_t total;
    std::uint32_t pushed;
  };
  // A failed ASSERT_TRUE leaves only this lambda, so the checks after it still run.
  auto check = [&](const Case& c) {
    auto p = rebase_preflight_blocking(repo.str(), "main");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->total_commits, c.total) << c.label;
    EXPECT_EQ(p->already_pushed_count, c.pushed) << c.label;
    EXPECT_TRUE(p->has_upstream);
    EXPECT_EQ(p->upstream, "origin/feature");
  };
  check({"every commit pushed", 2, 2});
  repo.commit_file("f3.txt", "3\n", "f3");
  check({"one local commit", 3, 2});
  // Drops f1, f2 and f3 from the branch while origin/feature still holds the first two. The new
  // commit is not among them, so the answer is 1 and 0: the count is about the commits to replay,
  // not about how many the upstream has.
  repo.git({"reset", "-q", "--hard", "main"});
  repo.commit_file("g.txt", "g\n", "rewritten");
  check({"upstream has none of them", 1, 0});
}

TEST(RebaseStatus, ReadsTheCounterFilesOfEitherFolder) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // under .git
    bool in_progress;
    std::uint32_t current;
    std::uint32_t total;
  };
  // The counters come with and without a line end, and once with a plus sign: "+2" reads as 2.
  // Text that is no number and a byte that is not UTF-8 both read as 0, yet the rebase still
  // counts as in progress, since the folder alone decides that.
  const Case cases[] = {
      {"merge backend", {{"rebase-merge/msgnum", "3\n"}, {"rebase-merge/end", "7"}}, true, 3, 7},
      {"apply backend", {{"rebase-apply/next", "+2\n"}, {"rebase-apply/last", "5\n"}}, true, 2, 5},
      {"both: merge wins",
       {{"rebase-merge/msgnum", "1"},
        {"rebase-merge/end", "2"},
        {"rebase-apply/next", "8"},
        {"rebase-apply/last", "9"}},
       true,
       1,
       2},
      {"unreadable counters",
       {{"rebase-merge/msgnum", "three"}, {"rebase-merge/end", "\xff\n"}},
       true,
       0,
       0},
      {"folder without counters", {{"rebase-merge/other", ""}}, true, 0, 0},
      {"a file, not a folder", {{"rebase-merge", "3"}}, false, 0, 0},
      {"nothing", {}, false, 0, 0},
  };
  for (const auto& c : cases) {
    // Each case gets a new repository, so that no folder from an earlier case is found.
    TestRepo repo;
    for (const auto& [name, text] : c.files) write_file(repo.path() / ".git" / name, text);
    const auto s = rebase_status_blocking(repo.str());
    EXPECT_EQ(s.in_progress, c.in_progress) << c.label;
    EXPECT_EQ(s.current, c.current) << c.label;
    EXPECT_EQ(s.total, c.total) << c.label;
  }
}

// The page polls the counter every 300 ms: a FIFO or a device in its place reads as no count, at
// once, never a hang or an endless read.
TEST(RebaseStatus, ACounterThatIsNoRegularFileReadsAsZeroAtOnce) {
  TestRepo repo;
  const fs::path folder = repo.path() / ".git" / "rebase-merge";
  fs::create_directories(folder);
  // An ordinary open of a FIFO for reading waits until someone opens it for writing, and /dev/zero
  // never reaches an end: one would hang the call, the other would feed it without limit.
  ASSERT_EQ(::mkfifo((folder / "msgnum").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "end");
  // Runs on its own thread, so that the test can give up after ten seconds instead of hanging with
  // it.
  auto status = std::async(std::launch::async, [&] { return rebase_status_blocking(repo.str()); });
  // The destructor of a future from std::async waits for its task. Opening the other end of the
  // FIFO releases a stuck reader, so that the failure can be reported.
  if (status.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ::close(::open((folder / "msgnum").c_str(), O_WRONLY | O_NONBLOCK));  // let it go
    FAIL() << "reading a FIFO counter hung";
  }
  const auto s = status.get();
  EXPECT_TRUE(s.in_progress);
  EXPECT_EQ(s.current, 0u);
  EXPECT_EQ(s.total, 0u);
}

TEST(RebaseStatus, ASubfolderSeesTheStoppedRebaseOfItsWorkingTree) {
  RebaseRepo r;
  ASSERT_EQ(rebase_branch_blocking(r.repo.str(), "main")->outcome, GitOutcome::conflict);
  const fs::path sub = r.repo.path() / "sub";
  fs::create_directories(sub);
  // The subfolder has no .git of its own, so the counters have to be found through the working
  // tree that holds it.
  const auto s = rebase_status_blocking(sub.string());
  EXPECT_TRUE(s.in_progress);
  EXPECT_EQ(s.current, 2u);
  EXPECT_EQ(s.total, 3u);
}

TEST(RebaseStatus, ALinkedWorktreeNeverReportsARebase) {
  RebaseRepo r;
  ASSERT_EQ(rebase_branch_blocking(r.repo.str(), "main")->outcome, GitOutcome::conflict);
  testing::TempDir linked_parent;
  const fs::path linked = linked_parent.path() / "linked";
  // git keeps the state of a rebase per working tree: the one paused in the main tree must not
  // show up in the linked one. "--detach" checks out main's commit without taking the branch.
  r.repo.git({"worktree", "add", "-q", "--detach", linked.string(), "main"});
  EXPECT_FALSE(rebase_status_blocking(linked.string()).in_progress);
}

}  // namespace
}  // namespace quarvel
