#include "git/commands/remotes.h"

#include <gtest/gtest.h>

#include <functional>

#include "git/commands/worktree_guard.h"
#include "support/git_fixture.h"
#include "support/history_fixture.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::RemoteSet;
using testing::TestRepo;
namespace fs = std::filesystem;

std::string short7(const std::string& hash) { return hash.substr(0, 7); }

TEST(Pull, NothingNewAndNewCommitsAreCountedByHowFarHeadMoved) {
  RemoteSet r;
  const std::string start = r.b.head();
  auto same = pull_blocking(r.b.str());
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(
      serialize_git_result(*same),
      R"({"success":true,"auth_error":false,"network_error":false,"conflict":false,)"
      R"("non_fast_forward":false,"raw_stderr":null,"data":{"after":")" +
          short7(start) + R"(","before":")" + short7(start) + R"(","beforeHash":")" + start +
          R"(","commits":0,"left":{"branch":"main","head":")" + start +
          R"("},"remote":"origin/main"},"command":"git fetch && git merge --no-edit FETCH_HEAD"})");

  r.commit_and_push(r.a, "one.txt", "1\n", "one");
  const std::string tip = r.commit_and_push(r.a, "two.txt", "2\n", "two");
  auto ff = pull_blocking(r.b.str());
  ASSERT_TRUE(ff) << ff.error();
  EXPECT_EQ(ff->data, (Json{{"after", short7(tip)},
                            {"before", short7(start)},
                            {"beforeHash", start},
                            {"commits", 2},
                            {"left", {{"branch", "main"}, {"head", tip}}},
                            {"remote", "origin/main"}}));

  // Diverged without colliding: git merges, and the count takes in the merge commit.
  r.commit_and_push(r.a, "three.txt", "3\n", "three");
  r.b.commit_file("local.txt", "l\n", "local");
  auto merged = pull_blocking(r.b.str());
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->outcome, GitOutcome::success);
  EXPECT_EQ(merged->data["commits"], 2);
  EXPECT_EQ(r.b.git({"rev-list", "--count", "--merges", "HEAD"}), "1\n");
}

TEST(Pull, RetriesABranchWithoutTrackingInformationAndSetsItsUpstream) {
  RemoteSet r;
  r.a.git({"checkout", "-q", "-b", "topic"});
  const std::string tip = r.commit_and_push(r.a, "t.txt", "t\n", "topic");
  r.b.git({"checkout", "-q", "--no-track", "-b", "topic"});
  r.b.git({"fetch", "-q"});
  ASSERT_NE(r.b.try_git({"rev-parse", "@{u}"}).exit_code, 0);

  auto pulled = pull_blocking(r.b.str());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->outcome, GitOutcome::success);
  EXPECT_EQ(pulled->command, "git fetch origin refs/heads/topic && git merge --no-edit FETCH_HEAD");
  EXPECT_EQ(pulled->data["remote"], "origin");  // as found before the pull
  EXPECT_EQ(pulled->data["commits"], 1);
  EXPECT_EQ(r.b.head(), tip);
  EXPECT_EQ(r.b.git({"rev-parse", "--abbrev-ref", "@{u}"}), "origin/topic\n");

  // A config edited by hand that names what the branch merges but no remote to fetch it from:
  // git's pull says there is no tracking information, and the branch is retried the same way.
  const std::string next = r.commit_and_push(r.a, "t.txt", "t\nu\n", "topic again");
  r.b.git({"config", "--unset", "branch.topic.remote"});
  ASSERT_NE(r.b.try_git({"pull", "--no-rebase"}).err.find("no tracking information"),
            std::string::npos);
  auto hand_edited = pull_blocking(r.b.str());
  ASSERT_TRUE(hand_edited) << hand_edited.error();
  EXPECT_EQ(hand_edited->outcome, GitOutcome::success) << hand_edited->raw_stderr.value_or("");
  EXPECT_EQ(hand_edited->command,
            "git fetch origin refs/heads/topic && git merge --no-edit FETCH_HEAD");
  EXPECT_EQ(r.b.head(), next);
  EXPECT_EQ(r.b.git({"rev-parse", "--abbrev-ref", "@{u}"}), "origin/topic\n");

  // No such branch on the remote: the retry's fetch fails, and its error is classified.
  r.b.git({"checkout", "-q", "--no-track", "-b", "only-here"});
  auto missing = pull_blocking(r.b.str());
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_NE(missing->outcome, GitOutcome::success);
  EXPECT_EQ(missing->command, "git fetch origin refs/heads/only-here");
  EXPECT_NE(missing->raw_stderr->find("couldn't find remote ref refs/heads/only-here"),
            std::string::npos)
      << *missing->raw_stderr;
  EXPECT_EQ(missing->data, Json::object());
}

// A branch whose upstream was deleted on its remote still has tracking information: the pull says
// so as git does, and neither merges another remote's branch of the same name nor moves the
// upstream to it.
TEST(Pull, AnUpstreamDeletedOnItsRemoteIsNotSwappedForOriginsNamesake) {
  RemoteSet r;
  TestRepo fork(true);
  r.a.git({"checkout", "-q", "-b", "topic"});
  r.commit_and_push(r.a, "t.txt", "t\n", "origin's topic");
  r.b.git({"remote", "add", "fork", fork.str()});
  r.b.git({"push", "-q", "fork", "main:dev"});
  r.b.git({"checkout", "-q", "-b", "topic", "--track", "fork/dev"});
  r.b.git({"push", "-q", "fork", "--delete", "dev"});
  const std::string head = r.b.head();

  auto pulled = pull_blocking(r.b.str());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_NE(pulled->outcome, GitOutcome::success);
  EXPECT_NE(pulled->raw_stderr.value_or("").find("no such ref was fetched"), std::string::npos)
      << pulled->raw_stderr.value_or("");
  EXPECT_EQ(r.b.head(), head);
  EXPECT_EQ(r.b.git({"config", "branch.topic.remote"}), "fork\n");
  EXPECT_EQ(r.b.git({"config", "branch.topic.merge"}), "refs/heads/dev\n");
}

// Where the fetch marks nothing for merging, the failure is the fetch that ran and says why in git's
// pull's own words: the same text `git pull --no-rebase` prints in that state.
TEST(Pull, NothingMarkedForMergingIsExplainedAsGitsPullWouldWithoutMerging) {
  struct Case {
    const char* name;
    std::function<void(RemoteSet&)> arrange;
    const char* says;
  };
  const Case cases[] = {
      {"a detached HEAD",
       [](RemoteSet& r) {
         r.commit_and_push(r.a, "one.txt", "1\n", "one");
         r.b.git({"checkout", "-q", "--detach"});
       },
       "You are not currently on a branch."},
      {"an upstream gone from its remote",
       [](RemoteSet& r) {
         r.b.git({"push", "-q", "origin", "main:dev"});
         r.b.git({"checkout", "-q", "-b", "topic", "--track", "origin/dev"});
         r.b.git({"push", "-q", "origin", "--delete", "dev"});
       },
       "Your configuration specifies to merge with the ref 'refs/heads/dev'\n"
       "from the remote, but no such ref was fetched."},
      {"a local upstream (remote \".\") since deleted",
       [](RemoteSet& r) {
         r.b.git({"branch", "gone"});
         r.b.git({"checkout", "-q", "-b", "topic", "--track", "gone"});
         r.b.git({"branch", "-q", "-D", "gone"});
       },
       "Your configuration specifies to merge with the ref 'refs/heads/gone'\n"
       "from the remote, but no such ref was fetched."},
  };
  for (const Case& c : cases) {
    RemoteSet r;
    c.arrange(r);
    const std::string head = r.b.head();
    auto pulled = pull_blocking(r.b.str());
    ASSERT_TRUE(pulled) << c.name << ": " << pulled.error();
    EXPECT_EQ(pulled->outcome, GitOutcome::failed) << c.name;
    EXPECT_EQ(pulled->command, "git fetch") << c.name;
    EXPECT_EQ(pulled->data, Json::object()) << c.name;
    EXPECT_TRUE(pulled->raw_stderr.value_or("").starts_with(c.says))
        << c.name << ": " << pulled->raw_stderr.value_or("");
    EXPECT_EQ(r.b.head(), head) << c.name;
    const auto plain = r.b.try_git({"pull", "--no-rebase"});
    EXPECT_NE(plain.exit_code, 0) << c.name;
    EXPECT_EQ(pulled->raw_stderr.value_or(""), plain.err) << c.name;
  }
}

// The remote moves between two fetches: its upstream, gone at the pull's fetch, is back at the
// next one with a commit that writes over the user's ignored file. The upload program of the
// remote (remote.origin.uploadpack, which git runs for each fetch of a local remote) brings the
// branch back from its second fetch on. git's own pull, run after the pull's fetch, merges it
// and overwrites the file; the pull merges nothing and keeps it.
TEST(Pull, ARemoteThatMovesAfterTheFetchIsNeverMergedUnguarded) {
  for (const bool plain_git : {true, false}) {
    RemoteSet r;
    r.a.git({"checkout", "-q", "-b", "dev"});
    r.a.write(".gitignore", "config.local\n");
    r.a.write("config.local", "theirs\n");
    r.a.git({"add", "-f", ".gitignore", "config.local"});
    r.a.git({"commit", "-q", "-m", "writes config.local"});
    const std::string back = r.a.head();
    r.a.git({"push", "-q", "origin", "dev"});
    r.b.git({"fetch", "-q"});
    r.b.git({"checkout", "-q", "-b", "topic", "--track", "origin/dev"});
    r.b.git({"reset", "-q", "--hard", "main"});
    r.b.write(".git/info/exclude", "config.local\n");
    r.b.write("config.local", "mine\n");
    r.bare.git({"update-ref", "-d", "refs/heads/dev"});

    const fs::path count = r.bare.path() / "fetches";
    const fs::path upload = r.bare.path() / "upload-pack";
    testing::write_file(
        upload,
        "#!/bin/sh\n"
        "n=$(cat '" +
            count.string() +
            "' 2>/dev/null || echo 0)\n"
            "n=$((n + 1)); echo $n > '" +
            count.string() +
            "'\n"
            "if [ $n -ge 2 ]; then git --git-dir=\"$1\" update-ref refs/heads/dev " +
            back +
            "; fi\n"
            "exec git upload-pack \"$@\"\n");
    fs::permissions(upload, fs::perms::owner_all);
    r.b.git({"config", "remote.origin.uploadpack", upload.string()});
    const std::string head = r.b.head();

    if (plain_git) {
      // What happens without the guard: the pull's own fetch finds the branch back and merges it.
      r.b.git({"fetch", "-q"});
      r.b.try_git({"pull", "--no-rebase"});
      EXPECT_EQ(r.b.read("config.local"), "theirs\n");
      continue;
    }
    auto pulled = pull_blocking(r.b.str());
    ASSERT_TRUE(pulled) << pulled.error();
    EXPECT_EQ(pulled->outcome, GitOutcome::failed);
    EXPECT_EQ(pulled->command, "git fetch");
    EXPECT_NE(pulled->raw_stderr.value_or("").find("no such ref was fetched"), std::string::npos)
        << pulled->raw_stderr.value_or("");
    EXPECT_EQ(r.b.read("config.local"), "mine\n");
    EXPECT_EQ(r.b.head(), head);
    EXPECT_FALSE(fs::exists(r.b.path() / ".git" / "MERGE_HEAD"));

    // The next pull finds the branch and asks the guard, which names the file.
    auto again = pull_blocking(r.b.str());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->raw_stderr,
              untracked_in_the_way_text({"config.local"}, OverwritingAction::pull));
    EXPECT_EQ(r.b.read("config.local"), "mine\n");
    EXPECT_EQ(r.b.head(), head);
  }
}

TEST(Pull, FollowsTheUsersPullFfSetting) {
  struct Case {
    const char* setting;
    const char* shown;
    bool merged;  // a merge commit was made on the diverged branch
  };
  const Case cases[] = {
      {"only", "git fetch && git merge --no-edit --ff-only FETCH_HEAD", false},
      {"false", "git fetch && git merge --no-edit --no-ff FETCH_HEAD", true},
      {"true", "git fetch && git merge --no-edit --ff FETCH_HEAD", true},
  };
  for (const Case& c : cases) {
    RemoteSet r;
    r.b.git({"config", "pull.ff", c.setting});
    r.commit_and_push(r.a, "theirs.txt", "t\n", "theirs");
    const std::string local = r.b.commit_file("ours.txt", "o\n", "ours");
    auto pulled = pull_blocking(r.b.str());
    ASSERT_TRUE(pulled) << pulled.error();
    EXPECT_EQ(pulled->command, c.shown) << c.setting;
    EXPECT_EQ(pulled->outcome == GitOutcome::success, c.merged) << c.setting;
    EXPECT_EQ(r.b.head() != local, c.merged) << c.setting;
  }
}

TEST(Pull, StopsOnConflictsWithTheRemoteAsTarget) {
  RemoteSet r;
  r.commit_and_push(r.a, "base.txt", "theirs\n", "theirs");
  r.b.commit_file("base.txt", "ours\n", "ours");
  auto pulled = pull_blocking(r.b.str());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->outcome, GitOutcome::conflict);
  EXPECT_EQ(pulled->command, "git fetch && git merge --no-edit FETCH_HEAD");
  EXPECT_EQ(pulled->data,
            (Json{{"branch", "main"}, {"files", {"base.txt"}}, {"target", "origin/main"}}));
  EXPECT_TRUE(fs::exists(r.b.path() / ".git" / "MERGE_HEAD"));  // left for the conflict dialog
}

TEST(Push, SendsToTheUpstreamOrPublishesANewBranch) {
  RemoteSet r;
  const std::string upstream_tip = r.a.head();
  r.a.commit_file("one.txt", "1\n", "one");
  const std::string tip = r.a.commit_file("two.txt", "2\n", "two");
  auto pushed = push_blocking(r.a.str());
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_EQ(pushed->outcome, GitOutcome::success);
  EXPECT_EQ(pushed->command, "git push");
  EXPECT_EQ(pushed->data, (Json{{"after", short7(tip)},
                                {"before", short7(upstream_tip)},
                                {"beforeHash", upstream_tip},
                                {"commits", 2},
                                {"hadUpstream", true},
                                {"left", {{"branch", "main"}, {"head", tip}}},
                                {"pushedTo",
                                 {{"remote", "origin"},
                                  {"branch", "refs/heads/main"},
                                  {"trackingRef", "refs/remotes/origin/main"}}},
                                {"remote", "origin/main"}}));
  EXPECT_EQ(r.bare.git({"rev-parse", "main"}), tip + "\n");

  r.a.git({"checkout", "-q", "-b", "feature/login"});
  const std::string feature = r.a.commit_file("f.txt", "f\n", "feature");
  auto first = push_blocking(r.a.str());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->outcome, GitOutcome::success);
  EXPECT_EQ(first->command, "git push --set-upstream origin refs/heads/feature/login");
  EXPECT_EQ(first->data, (Json{{"after", short7(feature)},
                               {"before", "no upstream yet"},
                               {"beforeHash", nullptr},
                               {"commits", 1},
                               {"hadUpstream", false},
                               {"left", {{"branch", "feature/login"}, {"head", feature}}},
                               {"remote", "origin"}}));
  EXPECT_EQ(r.a.git({"rev-parse", "--abbrev-ref", "@{u}"}), "origin/feature/login\n");

  r.a.commit_file("g.txt", "g\n", "later");
  auto later = push_blocking(r.a.str());
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->command, "git push");
  EXPECT_EQ(later->data["before"], short7(feature));
  EXPECT_EQ(later->data["commits"], 1);
  EXPECT_EQ(later->data["pushedTo"]["branch"], "refs/heads/feature/login");
  EXPECT_EQ(later->data["pushedTo"]["trackingRef"], "refs/remotes/origin/feature/login");
}

TEST(Push, ARejectedPushTellsWhetherTheUserRewoundPastTheRemote) {
  RemoteSet r;
  // b is behind and ahead: the remote moved on without it.
  r.commit_and_push(r.a, "a.txt", "a\n", "from a");
  r.b.commit_file("b.txt", "b\n", "from b");
  auto behind = push_blocking(r.b.str());
  ASSERT_TRUE(behind) << behind.error();
  EXPECT_EQ(serialize_git_result(*behind),
            R"({"success":false,"auth_error":false,"network_error":false,"conflict":false,)"
            R"("non_fast_forward":true,"raw_stderr":null,)"
            R"("data":{"remote":"origin/main","rewound":false},"command":"git push"})");

  // a reset past its own pushed commit and committed anew: the remote tip is in a's reflog.
  const std::string pushed = r.a.head();
  r.a.git({"reset", "-q", "--hard", "HEAD~1"});
  const std::string rewritten = r.a.commit_file("a.txt", "rewritten\n", "rewritten");
  auto rewound = push_blocking(r.a.str());
  ASSERT_TRUE(rewound) << rewound.error();
  EXPECT_EQ(rewound->outcome, GitOutcome::non_fast_forward);
  EXPECT_EQ(rewound->data, (Json{{"remote", "origin/main"}, {"rewound", true}}));

  auto forced = force_push_blocking(r.a.str());
  ASSERT_TRUE(forced) << forced.error();
  EXPECT_EQ(forced->outcome, GitOutcome::success);
  EXPECT_EQ(forced->command, "git push --force-with-lease");
  EXPECT_EQ(
      forced->data,
      (Json{{"after", short7(rewritten)}, {"before", short7(pushed)}, {"remote", "origin/main"}}));
  EXPECT_EQ(r.bare.git({"rev-parse", "main"}), rewritten + "\n");
}

TEST(ForcePush, TheLeaseRefusesARemoteThatMovedSinceTheLastFetch) {
  RemoteSet r;
  r.commit_and_push(r.a, "a.txt", "a\n", "from a");
  r.b.git({"commit", "-q", "--amend", "-m", "rewritten base"});
  auto forced = force_push_blocking(r.b.str());  // b never fetched a's commit
  ASSERT_TRUE(forced) << forced.error();
  EXPECT_NE(forced->outcome, GitOutcome::success);
  EXPECT_EQ(forced->command, "git push --force-with-lease");
  EXPECT_NE(forced->outcome,
            GitOutcome::non_fast_forward);  // a stale lease is not a non-fast-forward rejection
  ASSERT_TRUE(forced->raw_stderr);
  EXPECT_NE(forced->raw_stderr->find("stale info"), std::string::npos) << *forced->raw_stderr;
  EXPECT_NE(r.bare.git({"rev-parse", "main"}), r.b.head() + "\n");

  r.b.git({"checkout", "-q", "-b", "no-upstream"});
  auto none = force_push_blocking(r.b.str());
  ASSERT_TRUE(none) << none.error();
  EXPECT_NE(none->outcome, GitOutcome::success);
  EXPECT_EQ(none->data, Json::object());
  EXPECT_NE(none->raw_stderr->find("has no upstream branch"), std::string::npos)
      << *none->raw_stderr;
}

TEST(RemoteFailures, NetworkAndAuthenticationAreToldApart) {
  RemoteSet r;
  const std::string unreachable =
      "git://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/repo.git";
  testing::UnauthorizedHttpServer server;
  const std::string login = "http://127.0.0.1:" + std::to_string(server.port()) + "/repo.git";

  struct Case {
    std::string url;
    bool network;
  };
  for (const Case& c : {Case{unreachable, true}, Case{login, false}}) {
    r.b.git({"remote", "set-url", "origin", c.url});
    r.b.commit_file("x.txt", c.url, "change");
    for (auto body : {&pull_blocking, &push_blocking, &force_push_blocking}) {
      auto answer = body(r.b.str());
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_NE(answer->outcome, GitOutcome::success) << c.url;
      EXPECT_EQ(answer->outcome == GitOutcome::network_error, c.network)
          << c.url << " " << answer->command;
      EXPECT_EQ(answer->outcome == GitOutcome::auth_error, !c.network)
          << c.url << " " << answer->command;
      EXPECT_EQ(answer->raw_stderr, std::nullopt);
      EXPECT_EQ(answer->data, (Json{{"remote", "origin/main"}}));
    }
  }
  // Without an upstream the remote is reported as "origin".
  r.b.git({"checkout", "-q", "-b", "unpublished"});
  auto first = push_blocking(r.b.str());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->outcome, GitOutcome::auth_error);
  EXPECT_EQ(first->data, (Json{{"remote", "origin"}}));
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// An http(s) remote out of reach fails in the transport's own words (curl's), which name no phrase of
// git's: a closed port, and a server that takes the connection and never answers (here cut short
// by the low-speed limit instead of the system's minutes-long wait).
TEST(RemoteFailures, AnHttpRemoteOutOfReachIsANetworkFailure) {
  RemoteSet r;
  r.b.commit_file("x.txt", "x\n", "change");
  r.b.git({"config", "http.lowSpeedLimit", "1000"});
  r.b.git({"config", "http.lowSpeedTime", "1"});
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/repo.git";
  for (const bool silent : {false, true}) {
    testing::SilentServer server;
    const std::string url =
        silent ? "http://127.0.0.1:" + std::to_string(server.port()) + "/repo.git" : closed;
    r.b.git({"remote", "set-url", "origin", url});
    for (auto body : {&pull_blocking, &push_blocking}) {
      auto answer = body(r.b.str());
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->outcome, GitOutcome::network_error)
          << url << " " << answer->command << ": " << answer->raw_stderr.value_or("");
      EXPECT_EQ(answer->data, (Json{{"remote", "origin/main"}}));
    }
  }
}

// A repository that never had a remote: git names "origin" as unreachable, which used to read as a
// network failure ("check your VPN"). Each remote action answers its own plain text instead, and a
// repository with a remote that cannot be reached still gets the network answer.
TEST(RemoteFailures, ARepositoryWithoutAnyRemoteIsNoNetworkFailure) {
  testing::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  struct Case {
    const char* name;
    Expected<GitResult> (*body)(std::string_view);
    std::string_view text;
  };
  const Case cases[] = {
      {"pull", &pull_blocking, kNoRemoteToPullText},
      {"push", &push_blocking, kNoRemoteToPushText},
      {"force push", &force_push_blocking, kNoRemoteToPushText},
  };
  for (const Case& c : cases) {
    auto answer = c.body(repo.str());
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(answer->outcome, GitOutcome::failed) << c.name;
    EXPECT_EQ(answer->raw_stderr, std::string(c.text)) << c.name;
    EXPECT_EQ(answer->data, Json::object()) << c.name;
  }
  EXPECT_EQ(trim(repo.git({"remote"})), "");
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");

  const std::string unreachable =
      "git://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/repo.git";
  repo.git({"remote", "add", "origin", unreachable});
  auto pulled = pull_blocking(repo.str());
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->outcome, GitOutcome::network_error);
}

}  // namespace
}  // namespace quarvel
