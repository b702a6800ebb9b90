// Names that a repository supplies itself (its current branch, its upstream, its remote's name) are
// handed to git so that git never reads them as options, however someone else named them.
#include <gtest/gtest.h>

#include "git/commands/rebase.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"
#include "support/git_fixture.h"
#include "support/history_fixture.h"

namespace quarvel {
namespace {

using testing::RemoteSet;
using testing::TempDir;
using testing::TestRepo;
namespace fs = std::filesystem;

// Makes `name` the current branch of the clone, at its HEAD, without asking git to check the name
// the way "git branch" would (a ref file can be named anything a ref name allows).
void checkout_raw_branch(const TestRepo& clone, const std::string& name) {
  clone.git({"update-ref", "refs/heads/" + name, "HEAD"});
  clone.git({"symbolic-ref", "HEAD", "refs/heads/" + name});
}

TEST(RepositoryNames, PullRetriesWithABranchNamedLikeAnOptionAsARef) {
  RemoteSet r;
  TempDir marks;
  const fs::path mark = marks.path() / "ran";
  const std::string branch = "--upload-pack=touch${IFS}" + mark.string();
  checkout_raw_branch(r.a, branch);
  const std::string tip = r.a.commit_file("t.txt", "t\n", "topic");
  r.a.git({"push", "-q", "origin", "refs/heads/" + branch});
  r.b.git({"fetch", "-q"});
  checkout_raw_branch(r.b, branch);  // no tracking information: pull retries with the name

  auto pulled = pull_blocking(r.b.str());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_FALSE(fs::exists(mark)) << "git ran the branch name as its upload-pack program";
  EXPECT_EQ(pulled->outcome, GitOutcome::success) << pulled->raw_stderr.value_or("");
  EXPECT_EQ(pulled->command,
            "git fetch origin \"refs/heads/" + branch + "\" && git merge --no-edit FETCH_HEAD");
  EXPECT_EQ(r.b.head(), tip);
  EXPECT_EQ(r.b.git({"rev-parse", "--abbrev-ref", "@{u}"}), "origin/" + branch + "\n");
}

TEST(RepositoryNames, PushPublishesABranchNamedLikeAnOptionAsARef) {
  RemoteSet r;
  TempDir marks;
  const fs::path mark = marks.path() / "ran";
  const std::string branch = "--receive-pack=touch${IFS}" + mark.string();
  r.a.git({"config", "push.default", "current"});
  checkout_raw_branch(r.a, branch);
  const std::string tip = r.a.commit_file("t.txt", "t\n", "topic");

  auto pushed = push_blocking(r.a.str());
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_FALSE(fs::exists(mark)) << "git ran the branch name as its receive-pack program";
  EXPECT_EQ(pushed->outcome, GitOutcome::success) << pushed->raw_stderr.value_or("");
  EXPECT_EQ(pushed->command, "git push --set-upstream origin \"refs/heads/" + branch + "\"");
  EXPECT_EQ(pushed->data["hadUpstream"], false);
  EXPECT_EQ(r.bare.git({"rev-parse", "refs/heads/" + branch}), tip + "\n");
  EXPECT_EQ(r.a.git({"rev-parse", "--abbrev-ref", "@{u}"}), "origin/" + branch + "\n");

  // A detached HEAD is no branch: git's own words about it come back.
  r.a.git({"checkout", "-q", "--detach"});
  auto detached = push_blocking(r.a.str());
  ASSERT_TRUE(detached) << detached.error();
  EXPECT_NE(detached->outcome, GitOutcome::success);
  EXPECT_EQ(detached->command, "git push --set-upstream origin HEAD");
  EXPECT_NE(detached->raw_stderr.value_or("").find("not a full refname"), std::string::npos)
      << detached->raw_stderr.value_or("");
}

TEST(RepositoryNames, ARejectedPushAsksARemoteNamedLikeAnOptionByName) {
  RemoteSet r;
  // The remote's name ends up as the first argument of the rejected push's "ls-remote".
  const std::string remote = "--upload-pack=touch${IFS}ran";
  r.b.git({"config", "remote." + remote + ".url", r.bare.str()});
  r.b.git({"config", "remote." + remote + ".fetch", "+refs/heads/*:refs/remotes/" + remote + "/*"});
  r.b.git({"fetch", "-q", "--end-of-options", remote});
  r.b.git({"config", "branch.main.remote", remote});
  r.commit_and_push(r.a, "a.txt", "a\n", "from a");
  r.b.git({"fetch", "-q", "--end-of-options", remote});
  r.b.commit_file("b.txt", "b\n", "from b");

  auto pushed = push_blocking(r.b.str());
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_FALSE(fs::exists(r.b.path() / "ran")) << "git ran the remote's name as a program";
  EXPECT_EQ(pushed->outcome, GitOutcome::non_fast_forward) << pushed->raw_stderr.value_or("");
  EXPECT_EQ(pushed->data, (Json{{"remote", remote + "/main"}, {"rewound", false}}));
}

TEST(RepositoryNames, PreflightsCountPushedCommitsWithAnUpstreamNamedLikeAnOption) {
  RemoteSet r;
  TempDir out;
  // An upstream called "--output=<folder>/main": given to rev-list by name, it made rev-list write
  // the file <folder>/main.
  const std::string remote = "--output=" + out.str();
  r.a.git({"config", "remote." + remote + ".url", r.bare.str()});
  r.a.git({"config", "remote." + remote + ".fetch", "+refs/heads/*:refs/remotes/" + remote + "/*"});
  r.a.git({"config", "branch.main.remote", remote});
  const std::string base = r.a.head();
  r.a.commit_file("one.txt", "1\n", "one");
  r.a.git({"update-ref", "refs/remotes/" + remote + "/main", "HEAD"});  // one commit pushed
  r.a.commit_file("two.txt", "2\n", "two");
  ASSERT_EQ(r.a.git({"rev-parse", "--abbrev-ref", "@{u}"}), remote + "/main\n");

  auto reset = reset_preflight_blocking(r.a.str(), base);
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(reset->commits, 2u);
  EXPECT_EQ(reset->already_pushed_count, 1u);
  auto rebase = rebase_preflight_blocking(r.a.str(), base);
  ASSERT_TRUE(rebase) << rebase.error();
  EXPECT_EQ(rebase->total_commits, 2u);
  EXPECT_EQ(rebase->already_pushed_count, 1u);
  EXPECT_EQ(rebase->upstream, remote + "/main");
  EXPECT_FALSE(fs::exists(out.path() / "main")) << "rev-list took the upstream for --output";
}

}  // namespace
}  // namespace quarvel
