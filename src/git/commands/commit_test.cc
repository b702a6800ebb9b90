#include "git/commands/commit.h"

#include <gtest/gtest.h>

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
                "\",\"before\":\"1 file staged\",\"beforeHead\":null,\"branch\":\"main\","
                "\"files\":1},\"command\":\"git commit -m \\\"first commit\\\"\"}");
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
  EXPECT_TRUE(result->success);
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
}

TEST(Commit, ASubfolderWithRelativeDiffsCountsEveryStagedPath) {
  TestRepo repo;
  repo.commit_file("sub/in.txt", "a\n", "first");
  repo.git({"config", "diff.relative", "true"});
  repo.write("top.txt", "t\n");
  repo.git({"add", "top.txt"});

  auto result = commit_blocking((repo.path() / "sub").string(), "from a subfolder");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->success) << result->raw_stderr.value_or("");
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
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->raw_stderr, "lint: trailing spaces in a.txt\n");
  EXPECT_EQ(result->data, Json::object());
  EXPECT_EQ(result->command, "git commit -m blocked");
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

TEST(Commit, ARefusedRepositoryPathIsARejection) {
  EXPECT_EQ(commit_blocking("", "x").error(), "no repository folder was given.");
}

}  // namespace
}  // namespace quarvel
