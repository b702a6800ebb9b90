// The queries the page asks while the user may run git elsewhere (the preflight of a reset, the
// unmerged files, a file's diff) only read: they never rewrite the index, so they never hold its lock against the
// user's own git commands and never run the index hook.
#include <gtest/gtest.h>

#include <chrono>

#include "git/commands/conflicts.h"
#include "git/commands/diffs.h"
#include "git/commands/reset_revert.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TestRepo;
namespace fs = std::filesystem;

TEST(ReadOnlyQueries, NeverRewriteTheIndex) {
  TestRepo repo;
  repo.commit_file("clean.txt", "clean\n", "base");
  const std::string base = repo.commit_file("notes.txt", "base\n", "notes");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit_file("notes.txt", "theirs\n", "theirs");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("notes.txt", "ours\n", "ours");
  ASSERT_NE(repo.try_git({"merge", "-q", "other"}).exit_code, 0);

  const fs::path hook = repo.path() / ".git" / "hooks" / "post-index-change";
  const fs::path mark = repo.path() / ".git" / "index-written";
  testing::write_file(hook, "#!/bin/sh\ntouch \"$(git rev-parse --git-dir)/index-written\"\n");
  fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
  // A file whose time stamp moved but whose content did not: git would like to refresh its entry.
  fs::last_write_time(repo.path() / "clean.txt",
                      fs::last_write_time(repo.path() / "clean.txt") + std::chrono::hours(1));
  const std::string index = testing::read_file(repo.path() / ".git" / "index");

  auto untouched = [&] {
    return !fs::exists(mark) && testing::read_file(repo.path() / ".git" / "index") == index;
  };
  auto files = conflicted_files_blocking(repo.str());
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(untouched()) << "conflicted_files rewrote the index";
  auto preflight = reset_preflight_blocking(repo.str(), base);
  ASSERT_TRUE(preflight) << preflight.error();
  EXPECT_EQ(preflight->commits, 1u);
  EXPECT_TRUE(preflight->has_uncommitted_changes);
  EXPECT_TRUE(untouched()) << "reset_preflight rewrote the index";
  auto revert = revert_preflight_blocking(repo.str(), base);
  ASSERT_TRUE(revert) << revert.error();
  EXPECT_EQ(revert->commits, 1u);
  EXPECT_TRUE(untouched()) << "revert_preflight rewrote the index";
  // The hunk view's diffs of that file.
  auto same = file_hunks_blocking(repo.str(), "clean.txt");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->hunks, std::vector<std::string>{});
  EXPECT_FALSE(same->whole_file_only);
  auto shown = file_diff_blocking(repo.str(), "clean.txt", DiffSide::working);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(*shown, "");
  EXPECT_TRUE(untouched()) << "file_hunks or file_diff rewrote the index";

  // The hook itself works: a plain status, which refreshes the index, runs it.
  repo.git({"status", "--porcelain"});
  EXPECT_TRUE(fs::exists(mark));
}

}  // namespace
}  // namespace quarvel
