#include "git/commands/commit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/runner.h"
#include "util/text.h"

#include "support/git_fixture.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TestRepo;

std::string short_head(const TestRepo& repo) { return repo.head().substr(0, 7); }

TEST(Commit, FirstCommitHasNoBeforeHead) {
  TestRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  auto result = commit_blocking(repo.str(), "first commit");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(serialize_git_result(*result),
            "{\"success\":true,\"auth_error\":false,\"network_error\":false,\"conflict\":false,"
            "\"non_fast_forward\":false,\"raw_stderr\":null,\"data\":{\"after\":\"" +
                short_head(repo) +
                "\",\"before\":\"1 file staged\",\"beforeHash\":null,\"beforeHead\":null,"
                "\"branch\":\"main\",\"files\":1,\"left\":{\"branch\":\"main\",\"head\":\"" +
                repo.head() + "\"}},\"command\":\"git commit -m \\\"first commit\\\"\"}");
}

TEST(Commit, CountsStagedPathsAndKeepsTheMessageAsSent) {
  TestRepo repo;
  repo.commit_file("gone.txt", "g\n", "first");
  const std::string before = short_head(repo);
  repo.git({"rm", "-q", "gone.txt"});
  repo.write("my file.txt", "x\n");
  repo.write("unstaged.txt", "not part of it\n");
  repo.git({"add", "my file.txt"});

  auto result = commit_blocking(repo.str(), "  spaced message  ");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->outcome, GitOutcome::success);
  EXPECT_EQ(result->data["files"], 2);
  EXPECT_EQ(result->data["before"], "2 files staged");
  EXPECT_EQ(result->data["beforeHead"], before);
  EXPECT_EQ(result->data["after"], short_head(repo));
  EXPECT_EQ(result->command, "git commit -m \"  spaced message  \"");
  // The message reaches git untrimmed; git's own clean-up then drops only the spaces at line ends.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "  spaced message\n\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? unstaged.txt\n");
}

TEST(Commit, RefusesWhenNothingIsStaged) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const std::string head = repo.head();
  repo.write("a.txt", "changed but not staged\n");
  auto result = commit_blocking(repo.str(), "nothing");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(serialize_git_result(*result),
            "{\"success\":false,\"auth_error\":false,\"network_error\":false,\"conflict\":false,"
            "\"non_fast_forward\":false,\"raw_stderr\":\"no files are staged. check at least one "
            "file before committing.\",\"data\":{},\"command\":\"git commit -m nothing\"}");
  EXPECT_EQ(repo.head(), head);

  // Before the first commit there is no HEAD to compare the index with: an empty index is nothing
  // staged too, and git's commit is not run.
  TestRepo empty;
  empty.write("a.txt", "not added\n");
  auto first = commit_blocking(empty.str(), "nothing yet");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->raw_stderr, std::string(kNothingStagedText));
  EXPECT_NE(empty.try_git({"rev-parse", "--verify", "--quiet", "HEAD"}).exit_code, 0);
}

// Without a pre-commit hook the refusal is git's own, read from the status it prints, which the
// user's settings reshape: hints off, comment prefixes, colour forced on, the staged diff, and a
// stash summary printed after the refusal's line.
TEST(Commit, GitsRefusalIsRecognisedWhateverTheStatusSettings) {
  const std::vector<std::vector<std::string>> settings = {
      {},
      {"advice.statusHints=false"},
      {"status.short=true", "status.branch=true"},
      {"status.showUntrackedFiles=no"},
      {"status.displayCommentPrefix=true", "core.commentChar=;"},
      {"color.ui=always", "color.status=always"},
      {"commit.verbose=2", "commit.status=false"},
      {"status.showStash=true"},
      {"status.showStash=true", "advice.statusHints=false", "status.relativePaths=false"},
      {"status.showStash=true", "status.displayCommentPrefix=true", "core.commentChar=;"},
  };
  for (const auto& config : settings) {
    SCOPED_TRACE(config.empty() ? std::string("none") : config.front());
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "-q"});
    for (const std::string& setting : config) {
      const std::size_t eq = setting.find('=');
      repo.git({"config", setting.substr(0, eq), setting.substr(eq + 1)});
    }
    const std::string head = repo.head();
    repo.write("a.txt", "changed but not staged\n");
    repo.write("new.txt", "untracked\n");

    auto result = commit_blocking(repo.str(), "nothing");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->outcome, GitOutcome::failed);
    EXPECT_EQ(result->raw_stderr, std::string(kNothingStagedText));
    EXPECT_EQ(repo.head(), head);
  }
}

// Git runs the pre-commit hook before it looks for anything staged; a commit with nothing staged is
// refused before the hook is started, wherever git finds it (core.hooksPath is heeded).
TEST(Commit, NothingStagedIsRefusedBeforeAPreCommitHookRuns) {
  struct Case {
    const char* name;
    const char* hooks_path;  // core.hooksPath, or null for .git/hooks
  };
  const Case cases[] = {
      {"hook in .git/hooks", nullptr},
      {"hook under core.hooksPath", "my-hooks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    const std::string head = repo.head();
    fs::path hooks = repo.path() / ".git" / "hooks";
    if (c.hooks_path != nullptr) {
      repo.git({"config", "core.hooksPath", c.hooks_path});
      hooks = repo.path() / c.hooks_path;
      fs::create_directories(hooks);
    }
    testing::write_file(hooks / "pre-commit", "#!/bin/sh\necho ran >> .git/hook-ran\n");
    fs::permissions(hooks / "pre-commit", fs::perms::owner_all);
    repo.write("a.txt", "changed\n");

    auto result = commit_blocking(repo.str(), "nothing");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->outcome, GitOutcome::failed);
    EXPECT_EQ(result->raw_stderr, std::string(kNothingStagedText));
    EXPECT_EQ(result->data, Json::object());
    EXPECT_EQ(result->command, "git commit -m nothing");
    EXPECT_EQ(repo.head(), head);
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "hook-ran"));

    // Once something is staged, the hook runs.
    repo.git({"add", "a.txt"});
    auto staged = commit_blocking(repo.str(), "staged");
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(staged->outcome, GitOutcome::success) << staged->raw_stderr.value_or("");
    EXPECT_TRUE(fs::exists(repo.path() / ".git" / "hook-ran"));
  }
}

// However git would find a hook (or not run it), and whatever paused the commit, nothing staged
// is refused and no hook runs: git's own refusal comes before prepare-commit-msg and commit-msg,
// a dangling or non-executable pre-commit hook is not run, a relative core.hooksPath is the work
// tree's, a linked worktree shares the repository's hooks but has its own MERGE_HEAD, and a paused
// cherry-pick or revert is no merge.
TEST(Commit, NothingStagedIsRefusedWithoutRunningAHookWhereverItIs) {
  struct Case {
    const char* name;
    // Prepares the repository; answers the folder to commit in.
    std::function<fs::path(const TestRepo&, const fs::path& hooks)> setup;
  };
  const auto hook = [](const fs::path& path, bool executable = true) {
    fs::create_directories(path.parent_path());
    testing::write_file(path,
                        "#!/bin/sh\necho \"$0\" >> \"$(git rev-parse --git-common-dir)/ran\"\n");
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
  };
  // A cherry-pick or a revert that stops on a conflict, resolved to this side: nothing is staged.
  const auto pause = [](const TestRepo& repo, bool revert) {
    repo.git({"switch", "-q", "-c", "topic"});
    repo.commit_file("a.txt", "theirs\n", "theirs");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("a.txt", "ours\n", "ours");
    repo.commit_file("a.txt", "ours again\n", "ours again");
    EXPECT_NE(repo.try_git(revert ? std::vector<std::string>{"revert", "--no-edit", "HEAD~1"}
                                  : std::vector<std::string>{"cherry-pick", "topic"})
                  .exit_code,
              0);
    EXPECT_TRUE(fs::exists(repo.path() / ".git" / (revert ? "REVERT_HEAD" : "CHERRY_PICK_HEAD")));
    repo.git({"checkout", "--ours", "a.txt"});
    repo.git({"add", "a.txt"});
  };
  const Case cases[] = {
      {"hooks that run after git's own check",
       [&](const TestRepo& repo, const fs::path& hooks) {
         for (const char* name : {"prepare-commit-msg", "commit-msg", "post-commit"}) {
           hook(hooks / name);
         }
         return repo.path();
       }},
      {"a dangling pre-commit link",
       [&](const TestRepo& repo, const fs::path& hooks) {
         fs::create_symlink(repo.path() / "no-such-hook", hooks / "pre-commit");
         return repo.path();
       }},
      {"a pre-commit hook that is not executable",
       [&](const TestRepo& repo, const fs::path& hooks) {
         hook(hooks / "pre-commit", false);
         hook(hooks / "post-commit");
         return repo.path();
       }},
      {"a relative core.hooksPath, from a subfolder",
       [&](const TestRepo& repo, const fs::path&) {
         repo.git({"config", "core.hooksPath", "my-hooks"});
         hook(repo.path() / "my-hooks" / "pre-commit");
         fs::create_directories(repo.path() / "sub");
         return repo.path() / "sub";
       }},
      {"core.hooksPath at a missing folder",
       [&](const TestRepo& repo, const fs::path& hooks) {
         repo.git({"config", "core.hooksPath", (repo.path() / "missing").string()});
         hook(hooks / "pre-commit");
         return repo.path();
       }},
      {"a linked worktree, while the main one merges",
       [&](const TestRepo& repo, const fs::path& hooks) {
         const fs::path linked = repo.path().string() + "-linked";
         repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
         repo.git({"switch", "-q", "-c", "topic"});
         repo.commit_file("a.txt", "theirs\n", "theirs");
         repo.git({"switch", "-q", "main"});
         repo.git({"merge", "-q", "--no-ff", "--no-commit", "topic"});
         hook(hooks / "pre-commit");
         testing::write_file(linked / "a.txt", "changed\n");
         return linked;
       }},
      {"a paused cherry-pick",
       [&](const TestRepo& repo, const fs::path&) {
         pause(repo, false);
         return repo.path();
       }},
      {"a paused cherry-pick, with a pre-commit hook",
       [&](const TestRepo& repo, const fs::path& hooks) {
         pause(repo, false);
         hook(hooks / "pre-commit");
         return repo.path();
       }},
      {"a paused revert, with a pre-commit hook",
       [&](const TestRepo& repo, const fs::path& hooks) {
         pause(repo, true);
         hook(hooks / "pre-commit");
         return repo.path();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    const fs::path folder = c.setup(repo, repo.path() / ".git" / "hooks");
    const std::string head =
        std::string(trim(repo.git({"-C", folder.string(), "rev-parse", "HEAD"})));

    auto result = commit_blocking(folder.string(), "nothing");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->outcome, GitOutcome::failed);
    EXPECT_EQ(result->raw_stderr, std::string(kNothingStagedText));
    EXPECT_EQ(repo.git({"-C", folder.string(), "rev-parse", "HEAD"}), head + "\n");
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "ran"))
        << testing::read_file(repo.path() / ".git" / "ran");
    if (folder.string().ends_with("-linked")) fs::remove_all(folder);
  }
}

// During a merge git records the merge commit even when its result is HEAD's own tree: nothing is
// staged against HEAD, and the commit still concludes the merge, with a pre-commit hook too.
TEST(Commit, AMergeWhoseResultIsHeadIsConcludedWithAMergeCommit) {
  struct Case {
    const char* name;
    bool conflict;  // the merge stops on a conflict that is resolved to this side; else the
                    // branch's change is already in and the merge is made with --no-commit
    bool hook;
  };
  const Case cases[] = {
      {"conflict resolved to ours", true, false},
      {"conflict resolved to ours, with a pre-commit hook", true, true},
      {"--no-commit of changes already in", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("a.txt", "base\n", "first");
    repo.git({"switch", "-q", "-c", "topic"});
    const std::string topic = repo.commit_file("a.txt", "theirs\n", "theirs");
    repo.git({"switch", "-q", "main"});
    if (c.conflict) {
      repo.commit_file("a.txt", "ours\n", "ours");
      EXPECT_NE(repo.try_git({"merge", "-q", "topic"}).exit_code, 0);
      repo.git({"checkout", "--ours", "a.txt"});
      repo.git({"add", "a.txt"});
    } else {
      repo.commit_file("b.txt", "b\n", "ours");
      repo.git({"cherry-pick", topic});
      repo.git({"merge", "-q", "--no-ff", "--no-commit", "topic"});
    }
    if (c.hook) {
      const fs::path hook = repo.path() / ".git" / "hooks" / "pre-commit";
      testing::write_file(hook, "#!/bin/sh\nexit 0\n");
      fs::permissions(hook, fs::perms::owner_all);
    }
    const std::string before = repo.head();
    ASSERT_EQ(repo.git({"diff", "--cached", "--name-only", "HEAD"}), "");

    auto result = commit_blocking(repo.str(), "merge topic");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
    EXPECT_EQ(repo.git({"rev-parse", "HEAD^1", "HEAD^2"}), before + "\n" + topic + "\n");
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "merge topic\n");
    EXPECT_NE(repo.try_git({"rev-parse", "-q", "--verify", "MERGE_HEAD"}).exit_code, 0);
    EXPECT_EQ(result->data["files"], 0);
    EXPECT_EQ(result->data["before"], "0 files staged");
    EXPECT_EQ(result->data["beforeHash"], before);
    EXPECT_EQ(result->data["branch"], "main");
    EXPECT_EQ(result->data["left"], (Json{{"branch", "main"}, {"head", repo.head()}}));
  }
}

// MERGE_HEAD is a worktree's own: a merge paused in a linked worktree, whose result is HEAD's tree,
// is concluded there with a merge commit while the main worktree merges nothing.
TEST(Commit, AMergeInALinkedWorktreeIsConcludedThere) {
  TestRepo repo;
  repo.commit_file("a.txt", "base\n", "first");
  const fs::path linked = repo.path().string() + "-linked";
  repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
  const std::string topic = repo.commit_file("a.txt", "theirs\n", "theirs");
  const auto in_linked = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", linked.string()});
    return repo.try_git(args);
  };
  testing::write_file(linked / "a.txt", "ours\n");
  in_linked({"commit", "-q", "-am", "ours"});
  const std::string before = std::string(trim(in_linked({"rev-parse", "HEAD"}).out));
  EXPECT_NE(in_linked({"merge", "-q", "main"}).exit_code, 0);
  in_linked({"checkout", "--ours", "a.txt"});
  in_linked({"add", "a.txt"});
  const fs::path hook = repo.path() / ".git" / "hooks" / "pre-commit";
  testing::write_file(hook, "#!/bin/sh\nexit 0\n");
  fs::permissions(hook, fs::perms::owner_all);

  auto result = commit_blocking(linked.string(), "merge main");
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
  EXPECT_EQ(in_linked({"rev-parse", "HEAD^1", "HEAD^2"}).out, before + "\n" + topic + "\n");
  EXPECT_EQ(result->data["branch"], "side");
  EXPECT_EQ(result->data["beforeHash"], before);
  EXPECT_EQ(repo.head(), topic);
  fs::remove_all(linked);
}

// Where HEAD stands is read once after the commit: on a branch its name, both as the answer's branch
// and as what the undo history records; on a detached HEAD the answer names "HEAD" and the record no
// branch, and the commit is still the one this call made.
TEST(Commit, NamesWhereHeadStandsOnABranchAndDetached) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"switch", "-q", "-c", "topic/x"});
  repo.write("a.txt", "b\n");
  repo.git({"add", "a.txt"});
  auto on_branch = commit_blocking(repo.str(), "on a branch");
  ASSERT_TRUE(on_branch) << on_branch.error();
  ASSERT_EQ(on_branch->outcome, GitOutcome::success) << on_branch->raw_stderr.value_or("");
  EXPECT_EQ(on_branch->data["branch"], "topic/x");
  EXPECT_EQ(on_branch->data["left"], (Json{{"branch", "topic/x"}, {"head", repo.head()}}));

  repo.git({"switch", "-q", "--detach"});
  repo.write("a.txt", "c\n");
  repo.git({"add", "a.txt"});
  auto detached = commit_blocking(repo.str(), "detached");
  ASSERT_TRUE(detached) << detached.error();
  ASSERT_EQ(detached->outcome, GitOutcome::success) << detached->raw_stderr.value_or("");
  EXPECT_EQ(detached->data["branch"], "HEAD");
  EXPECT_EQ(detached->data["left"], (Json{{"branch", ""}, {"head", repo.head()}}));
  EXPECT_EQ(detached->data["after"], short_head(repo));
  EXPECT_EQ(detached->data["files"], 1);
}

TEST(Commit, ASubfolderWithRelativeDiffsCountsEveryStagedPath) {
  TestRepo repo;
  repo.commit_file("sub/in.txt", "a\n", "first");
  repo.git({"config", "diff.relative", "true"});
  repo.write("top.txt", "t\n");
  repo.git({"add", "top.txt"});

  auto result = commit_blocking((repo.path() / "sub").string(), "from a subfolder");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
  EXPECT_EQ(result->data["files"], 1);
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "from a subfolder\n");
}

TEST(Commit, AFailingHookIsAFailedResult) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const std::string head = repo.head();
  const fs::path hook = repo.path() / ".git" / "hooks" / "pre-commit";
  testing::write_file(hook, "#!/bin/sh\necho 'lint: trailing spaces in a.txt' >&2\nexit 1\n");
  fs::permissions(hook, fs::perms::owner_all);
  repo.write("a.txt", "b\n");
  repo.git({"add", "a.txt"});

  auto result = commit_blocking(repo.str(), "blocked");
  ASSERT_TRUE(result) << result.error();
  EXPECT_NE(result->outcome, GitOutcome::success);
  EXPECT_EQ(result->raw_stderr, "lint: trailing spaces in a.txt\n");
  EXPECT_EQ(result->data, Json::object());
  EXPECT_EQ(result->command, "git commit -m blocked");
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

// A message is not an argument: far beyond the system's argument limit it still reaches git whole,
// while the shown command is the one the user reads.
TEST(Commit, AMessageLongerThanTheArgumentLimitIsCommittedWhole) {
  TestRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  std::string message = "subject line\n\n";
  while (message.size() < 300 * 1024) message += "a long body line that goes on and on\n";
  auto result = commit_blocking(repo.str(), message);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
  EXPECT_EQ(result->command, display_command({"commit", "-m", message}));
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), message + "\n");
}

// Another process commits while this one does (here its hooks: the pre-commit hook stages one more
// file, the post-commit hook puts a commit of its own on top). The answer still describes the
// commit this call made: its hash, its parent and the paths it holds.
TEST(Commit, TheAnswerDescribesTheCommitItMadeWhateverElseCommits) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const std::string first = short_head(repo);
  const fs::path hooks = repo.path() / ".git" / "hooks";
  testing::write_file(hooks / "pre-commit",
                      "#!/bin/sh\necho extra > extra.txt && git add extra.txt\n");
  testing::write_file(hooks / "post-commit",
                      "#!/bin/sh\nc=$(echo other | git commit-tree 'HEAD^{tree}' -p HEAD) && "
                      "git update-ref HEAD \"$c\"\n");
  fs::permissions(hooks / "pre-commit", fs::perms::owner_all);
  fs::permissions(hooks / "post-commit", fs::perms::owner_all);
  repo.write("a.txt", "b\n");
  repo.git({"add", "a.txt"});

  auto result = commit_blocking(repo.str(), "mine");
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
  const std::string mine = repo.git({"rev-parse", "--short=7", "HEAD~1"});
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s", "HEAD~1"}), "mine\n");
  EXPECT_EQ(result->data["after"], mine.substr(0, 7));
  EXPECT_EQ(result->data["beforeHead"], first);
  EXPECT_EQ(result->data["files"], 2);
  EXPECT_EQ(result->data["before"], "2 files staged");
  EXPECT_EQ(result->data["branch"], "main");
}

// A post-commit hook that rewrites what was just committed: the answer names the commit the branch
// holds after an amend (with the paths the amend added), and after a reset that took the commit
// away it still names the commit made, never the one before it, so an undo cannot take that one.
TEST(Commit, APostCommitHookThatAmendsOrResetsLeavesTheAnswerOnTheCommitMade) {
  struct Case {
    const char* name;
    const char* hook;
    const char* made;  // where the commit the answer names is found afterwards
    int files;
  };
  const Case cases[] = {
      // The amend runs the hook again: it amends once.
      {"amend",
       "test -e more.txt && exit 0; echo more > more.txt && git add more.txt && "
       "git commit -q --amend --no-edit",
       "HEAD", 2},
      {"hard reset", "git reset -q --hard HEAD~1", "HEAD@{1}", 1},
      {"soft reset", "git reset -q --soft HEAD~1", "HEAD@{1}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    const std::string first = repo.head();
    const fs::path hook = repo.path() / ".git" / "hooks" / "post-commit";
    testing::write_file(hook, std::string("#!/bin/sh\n") + c.hook + "\n");
    fs::permissions(hook, fs::perms::owner_all);
    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});

    auto result = commit_blocking(repo.str(), "mine");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
    const std::string made = std::string(trim(repo.git({"rev-parse", c.made})));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s", made}), "mine\n");
    EXPECT_EQ(result->data["after"], made.substr(0, 7));
    EXPECT_EQ(result->data["left"]["head"], made);
    EXPECT_EQ(result->data["beforeHash"], first);
    EXPECT_EQ(result->data["files"], c.files);
  }
}

// A post-commit hook that checks out another branch, whose tip also stands on the commit this one
// was made on: the commit made is still the one on the branch (or the detached HEAD) it went onto,
// never the other branch's tip, which an undo would take away.
TEST(Commit, APostCommitHookThatSwitchesBranchLeavesTheAnswerOnTheCommitMade) {
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "from a detached HEAD" : "from a branch");
    TestRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "first");
    repo.git({"switch", "-q", "-c", "other"});
    const std::string other = repo.commit_file("b.txt", "b\n", "other's own");
    repo.git(detached ? std::vector<std::string>{"switch", "-q", "--detach", "main"}
                      : std::vector<std::string>{"switch", "-q", "main"});
    const fs::path hook = repo.path() / ".git" / "hooks" / "post-commit";
    testing::write_file(hook, "#!/bin/sh\ngit switch -q other\n");
    fs::permissions(hook, fs::perms::owner_all);
    repo.write("a.txt", "mine\n");
    repo.git({"add", "a.txt"});

    auto result = commit_blocking(repo.str(), "mine");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
    ASSERT_EQ(repo.head(), other);
    const std::string made =
        std::string(trim(repo.git({"rev-parse", detached ? "HEAD@{1}" : "main"})));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s", made}), "mine\n");
    EXPECT_EQ(result->data["after"], made.substr(0, 7));
    EXPECT_EQ(result->data["beforeHash"], base);
    EXPECT_EQ(result->data["files"], 1);
    EXPECT_EQ(result->data["branch"], detached ? "HEAD" : "main");
    EXPECT_EQ(result->data["left"], (Json{{"branch", detached ? "" : "main"}, {"head", made}}));
  }
}

// The first commit of a branch without commits (an orphan beside others), and a post-commit hook that
// checks out another branch, whose first commit has no parent either: the answer names the new
// branch's commit.
TEST(Commit, AFirstCommitOfABranchIsNamedWhereAHookChecksOutAnother) {
  TestRepo repo;
  const std::string main = repo.commit_file("a.txt", "a\n", "first");
  repo.git({"switch", "-q", "--orphan", "fresh"});
  const fs::path hook = repo.path() / ".git" / "hooks" / "post-commit";
  testing::write_file(hook, "#!/bin/sh\ngit switch -q main\n");
  fs::permissions(hook, fs::perms::owner_all);
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});

  auto result = commit_blocking(repo.str(), "fresh start");
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
  ASSERT_EQ(repo.head(), main);
  const std::string made = std::string(trim(repo.git({"rev-parse", "fresh"})));
  EXPECT_EQ(result->data["after"], made.substr(0, 7));
  EXPECT_EQ(result->data["beforeHead"], nullptr);
  EXPECT_EQ(result->data["files"], 1);
  EXPECT_EQ(result->data["branch"], "fresh");
  EXPECT_EQ(result->data["left"], (Json{{"branch", "fresh"}, {"head", made}}));
}

// A submodule whose settings hide its changes (ignore = all) still has its staged new commit
// committed by git: the check made before a pre-commit hook runs does not call it nothing staged,
// and the answer counts it among the paths.
TEST(Commit, AStagedSubmoduleThatIsIgnoredInDiffsIsCommittedAndCounted) {
  for (const bool hook : {false, true}) {
    SCOPED_TRACE(hook ? "with a pre-commit hook" : "without hooks");
    TestRepo repo;
    repo.write(".gitmodules", "[submodule \"sm\"]\n\tpath = sm\n\turl = ../sm\n\tignore = all\n");
    repo.git({"add", ".gitmodules"});
    const std::string first = repo.commit_file("a.txt", "a\n", "first");
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + first + ",sm"});
    repo.git({"commit", "-q", "-m", "submodule"});
    const std::string before = repo.head();
    repo.git({"update-index", "--cacheinfo", "160000," + before + ",sm"});
    if (hook) {
      const fs::path pre = repo.path() / ".git" / "hooks" / "pre-commit";
      testing::write_file(pre, "#!/bin/sh\necho ran >> .git/hook-ran\n");
      fs::permissions(pre, fs::perms::owner_all);
    }

    // diff.ignoreSubmodules is heeded by git's own check: it refuses the commit, so the hook is
    // not run for it.
    repo.git({"config", "diff.ignoreSubmodules", "all"});
    auto refused = commit_blocking(repo.str(), "bump");
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->outcome, GitOutcome::failed);
    if (hook) {
      EXPECT_EQ(refused->raw_stderr, std::string(kNothingStagedText));
    }
    EXPECT_EQ(repo.head(), before);
    EXPECT_FALSE(fs::exists(repo.path() / ".git" / "hook-ran"));
    repo.git({"config", "--unset", "diff.ignoreSubmodules"});

    auto result = commit_blocking(repo.str(), "bump");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
    EXPECT_EQ(repo.git({"rev-parse", "HEAD:sm"}), before + "\n");
    EXPECT_EQ(result->data["files"], 1);
    EXPECT_EQ(result->data["before"], "1 file staged");
  }
}

// A git run that fails on the way is the commit's failure, with git's reason: a vanished repository
// folder is not "nothing staged", and a git killed mid-commit says so.
TEST(Commit, AFailedRunOnTheWayIsTheFailureWithItsReason) {
  auto gone = std::make_unique<TestRepo>();
  const std::string path = gone->str();
  gone.reset();
  auto vanished = commit_blocking(path, "x");
  ASSERT_TRUE(vanished) << vanished.error();
  EXPECT_NE(vanished->outcome, GitOutcome::success);
  EXPECT_NE(vanished->raw_stderr.value_or("").find("cannot change to"), std::string::npos)
      << vanished->raw_stderr.value_or("");

  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const fs::path hook = repo.path() / ".git" / "hooks" / "pre-commit";
  testing::write_file(hook, "#!/bin/sh\nkill -9 $PPID\n");
  fs::permissions(hook, fs::perms::owner_all);
  repo.write("a.txt", "b\n");
  repo.git({"add", "a.txt"});
  auto killed = commit_blocking(repo.str(), "killed");
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_NE(killed->outcome, GitOutcome::success);
  EXPECT_EQ(killed->raw_stderr, "git was ended by signal 9 and printed nothing.");
}

// The repository committed in is the one at the path, and git's words are read in English, whatever
// the environment the program was started from points git at or the translation it asks for.
TEST(Commit, TheEnvironmentNeitherRedirectsTheCommitNorTranslatesTheRefusal) {
  TestRepo other;
  other.commit_file("o.txt", "o\n", "other's");
  const std::string other_head = other.head();
  other.write("o.txt", "staged in the other repository\n");
  other.git({"add", "o.txt"});
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "changed\n");
  const testing::ScopedEnv dir("GIT_DIR", (other.path() / ".git").string());
  const testing::ScopedEnv index("GIT_INDEX_FILE", (other.path() / ".git" / "index").string());
  const testing::ScopedEnv tree("GIT_WORK_TREE", other.str());
  const testing::ScopedEnv lang("LANG", "C.UTF-8");
  const testing::ScopedEnv language("LANGUAGE", "de");

  auto refused = commit_blocking(repo.str(), "nothing");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->raw_stderr, std::string(kNothingStagedText));

  ASSERT_EQ(run_git(repo.str(), {"add", "a.txt"})->exit_code, 0);
  auto made = commit_blocking(repo.str(), "mine");
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->outcome, GitOutcome::success) << made->raw_stderr.value_or("");
  EXPECT_EQ(made->data["files"], 1);
  EXPECT_EQ(run_git(repo.str(), {"log", "-1", "--format=%s"})->std_out, "mine\n");
  EXPECT_EQ(run_git(other.str(), {"rev-parse", "HEAD"})->std_out, other_head + "\n");
}

TEST(Commit, ARefusedRepositoryPathIsARejection) {
  EXPECT_EQ(commit_blocking("", "x").error(), "no repository folder was given.");
}

}  // namespace
}  // namespace quarvel
