// The engine reads git's words (to tell a network failure from a refused login, to retry a pull
// without upstream, to say why a folder cannot be opened) and shows git's relative dates in an
// English window. Each test runs with the user's desktop in German, then in French, checks first
// that plain git speaks that language here, and then that every answer reads as it does in English.

#include <gtest/gtest.h>

#include "git/commands/branches.h"
#include "git/commands/remotes.h"
#include "git/commands/stashes.h"
#include "git/log.h"
#include "git/mod.h"
#include "git/paths.h"
#include "support/history_fixture.h"
#include "support/loopback.h"
#include "support/user_language.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::RemoteSet;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestRepo;

// Each test body builds its repositories as locals, so they are destroyed before TearDown gives
// the language back, and git runs inside it from the first command to the last.
class InTheUsersLanguage : public ::testing::TestWithParam<testing::Language> {
 protected:
  void SetUp() override {
    language_ = std::make_unique<testing::UserLanguage>(GetParam());
    // A failed assertion here makes gtest skip the test body. Without it, a git that lacks
    // translations would answer in English and the tests would pass without proving anything.
    ASSERT_TRUE(language_->speaks()) << "git does not speak " << GetParam().code << " here";
  }
  void TearDown() override { language_.reset(); }

 private:
  std::unique_ptr<testing::UserLanguage> language_;
};

TEST_P(InTheUsersLanguage, AnUnreachableRemoteIsANetworkFailure) {
  RemoteSet r;
  const std::string missing_path = (r.bare.path().parent_path() / "no-such-remote.git").string();
  // The connection is refused on this machine itself, so the case needs no network. It fails in
  // other words than the missing path does, and both must give the same outcome.
  const std::string refused_port =
      "git://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/repo.git";
  for (const std::string& url : {missing_path, refused_port}) {
    r.b.git({"remote", "set-url", "origin", url});
    // The list deduces one pointer type, so pull and push must keep the same signature, default
    // parameters included, for this to compile.
    for (auto body : {&pull_blocking, &push_blocking}) {
      auto answer = body(r.b.str());
      // A git failure is still an answer with an outcome; the error side would mean that no answer
      // was made at all.
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->outcome, GitOutcome::network_error)
          << url << " " << answer->command << ": " << answer->raw_stderr.value_or("");
      EXPECT_EQ(answer->data, (Json{{"remote", "origin/main"}}));
    }
  }
}

TEST_P(InTheUsersLanguage, RefusedCredentialsAreNotLoggedIn) {
  RemoteSet r;
  testing::UnauthorizedHttpServer server;
  r.b.git({"remote", "set-url", "origin",
           "http://127.0.0.1:" + std::to_string(server.port()) + "/repo.git"});
  // Without stored credentials git cannot ask for any; with wrong ones the server refuses them.
  for (const char* helper : {"", "!f() { echo username=me; echo password=wrong; }; f"}) {
    // The second round replaces the first value in the repository's config. The leading ! makes
    // git run the rest as a shell command, whose printed lines it reads as the credentials.
    r.b.git({"config", "credential.helper", helper});
    for (auto body : {&pull_blocking, &push_blocking}) {
      auto answer = body(r.b.str());
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->outcome, GitOutcome::auth_error)
          << helper << " " << answer->command << ": " << answer->raw_stderr.value_or("");
    }
  }
}

TEST_P(InTheUsersLanguage, APullWithoutUpstreamRetriesWithTheRemotesBranch) {
  RemoteSet r;
  r.a.git({"checkout", "-q", "-b", "feature"});
  const std::string pushed = r.commit_and_push(r.a, "f.txt", "f\n", "feature work");
  // This branch starts from the clone's own HEAD, with no upstream, and nothing has fetched the
  // other clone's push yet, so a plain pull has nothing to merge from.
  r.b.git({"checkout", "-q", "-b", "feature"});

  auto pulled = pull_blocking(r.b.str());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->outcome, GitOutcome::success) << pulled->raw_stderr.value_or("");
  // The reported command is the retry's, which shows that the missing upstream was recognised.
  EXPECT_EQ(pulled->command,
            "git fetch origin refs/heads/feature && git merge --no-edit FETCH_HEAD");
  // The local branch has no commits of its own, so the merge fast-forwards to the very hash that
  // was pushed; a merge commit would have a different one.
  EXPECT_EQ(r.b.head(), pushed);
  // Fetching and merging set no upstream by themselves, so the retry has to record it as well.
  EXPECT_EQ(trim(r.b.git({"rev-parse", "--abbrev-ref", "feature@{upstream}"})), "origin/feature");
}

TEST_P(InTheUsersLanguage, AFolderIsSaidForWhatItIs) {
  TempDir plain;
  auto none = open_repo_blocking(plain.str());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNotARepositoryText);

  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  {
    // git's own test switch makes it treat the folder as another user's. The block ends its life
    // before the next case, which expects a different refusal.
    ScopedEnv other_owner("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    auto refused = open_repo_blocking(repo.str());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("dubious ownership"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("git config --global --add safe.directory"), std::string::npos)
        << refused.error();
  }

  testing::write_file(repo.path() / ".git" / "config", "[core\n");
  auto broken = open_repo_blocking(repo.str());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(),
            std::string(kRefusedRepositoryText) + "bad config line 1 in file .git/config");
}

TEST_P(InTheUsersLanguage, DatesAndTrackingReadInEnglish) {
  RemoteSet r;
  r.commit_and_push(r.a, "theirs.txt", "t\n", "theirs");
  r.b.commit_file("mine1.txt", "1\n", "mine 1");
  r.b.commit_file("mine2.txt", "2\n", "mine 2");
  r.b.git({"fetch", "-q"});
  r.b.git({"checkout", "-q", "-b", "old"});
  // Pushing with -u records the upstream. Deleting the remote branch and pruning then removes
  // origin/old but leaves that setting, which is what a gone upstream is.
  r.b.git({"push", "-q", "-u", "origin", "old"});
  r.b.git({"push", "-q", "origin", "--delete", "old"});
  r.b.git({"fetch", "-q", "--prune"});
  r.b.git({"checkout", "-q", "main"});
  // The file has to be a tracked one: a plain stash passes over untracked files and would save
  // nothing.
  r.b.write("mine1.txt", "stashed\n");
  r.b.git({"stash", "-q"});

  auto branches = list_branches_blocking(r.b.str());
  ASSERT_TRUE(branches) << branches.error();
  ASSERT_EQ(branches->size(), 2u);
  const BranchInfo& main = (*branches)[0];
  const BranchInfo& old = (*branches)[1];
  EXPECT_EQ(main.name, "main");
  // The two unpushed commits, mine 1 and mine 2, are ahead; theirs, fetched but not merged, is
  // behind.
  EXPECT_EQ(main.ahead, 2u);
  EXPECT_EQ(main.behind, 1u);
  EXPECT_FALSE(main.upstream_gone);
  EXPECT_EQ(old.name, "old");
  EXPECT_TRUE(old.upstream_gone);

  // Without a GraphOrderCache the window comes from git's log, and parse_log_line keeps the date
  // field just as git wrote it.
  auto graph = commit_graph_blocking(r.b.str(), 30);
  ASSERT_TRUE(graph) << graph.error();
  // Log lines that do not parse are skipped silently, and the loop below would pass on an empty
  // graph.
  ASSERT_FALSE(graph->commits.empty());
  for (const GraphCommit& commit : graph->commits) {
    // English puts the word last, as in "3 seconds ago", where German has "vor 3 Sekunden" and
    // French "il y a 3 secondes".
    EXPECT_TRUE(commit.date.ends_with(" ago")) << commit.date;
  }
  auto stashes = list_stashes_blocking(r.b.str());
  ASSERT_TRUE(stashes) << stashes.error();
  ASSERT_EQ(stashes->size(), 1u);
  EXPECT_TRUE((*stashes)[0].date.ends_with(" ago")) << (*stashes)[0].date;
  EXPECT_EQ((*stashes)[0].branch, "main");
}

INSTANTIATE_TEST_SUITE_P(GermanAndFrench, InTheUsersLanguage,
                         ::testing::ValuesIn(testing::foreign_languages()),
                         [](const ::testing::TestParamInfo<testing::Language>& param) {
                           // gtest accepts only letters, digits and underscores here, and no name
                           // twice: de_DE would do, de_DE.UTF-8 would not.
                           return std::string(param.param.code);
                         });

}  // namespace
}  // namespace quarvel
