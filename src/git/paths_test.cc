/*
 * Exercises the path rules in the order a page path meets danger: the purely textual check, the
 * search for the top level, the folders that have none, and the symbolic links that only the disk
 * can reveal. The first test needs no repository, while the others build their own folders, so no
 * state passes between tests. Refusals are mostly compared with the header's constants, so
 * rewording one there needs no change here.
 */
#include "git/paths.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TempDir;
using testing::TestRepo;

TEST(WorktreePath, ChecksPathsFromThePageWithoutTouchingTheDisk) {
  struct Case {
    std::string path;
    std::string error;  // empty: accepted
  };
  const std::string outside(kPathOutsideText);
  // Dots count only as a whole component: "..a.txt" and "a..b/c" pass, while "src/../a.txt" is
  // refused although it would normalise to "a.txt". ".GIT/HEAD" pins that the .git comparison
  // ignores case.
  const Case cases[] = {
      {"a.txt", ""},
      {"src/deep/a.txt", ""},
      {"my file.txt", ""},
      {"caf\xc3\xa9.txt", ""},
      {"notes/", ""},
      {"./a.txt", ""},
      {"..a.txt", ""},
      {"a..b/c", ""},
      {".gitignore", ""},
      {"", std::string(kNoFilePathText)},
      {"/etc/passwd", outside},
      {"//server/share", outside},
      {"..", outside},
      {"../a.txt", outside},
      {"src/../../a.txt", outside},
      {"src/../a.txt", outside},
      {"src/..", outside},
      {".git/config", outside},
      {".GIT/HEAD", outside},
      {"sub/.git/config", outside},
      {".git", outside},
  };
  for (const auto& c : cases) {
    const Status s = check_worktree_path(c.path);
    if (c.error.empty()) {
      EXPECT_TRUE(s.has_value()) << c.path << ": " << (s ? "" : s.error());
    } else {
      // Stops the whole test at a wrongly accepted path, because the next line reads an error that
      // would not exist.
      ASSERT_FALSE(s.has_value()) << c.path;
      EXPECT_EQ(s.error(), c.error) << c.path;
    }
  }
}

TEST(WorktreePath, ResolvesTheTopLevelFromASubfolder) {
  TestRepo repo;
  repo.commit_file("src/a.txt", "a\n", "first");
  const std::string sub = (repo.path() / "src").string();

  auto top = worktree_top_level(sub);
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(*top, repo.str());

  // Joined to the opened folder, this path would give src/src/a.txt, which doesn't exist.
  auto resolved = resolve_worktree_path(sub, "src/a.txt");
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->top, repo.str());
  auto file = worktree_file_on_disk(*resolved);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, repo.path() / "src" / "a.txt");
}

TEST(WorktreePath, RefusesFoldersThatAreNoWorkingTree) {
  TempDir plain;
  TestRepo repo;
  TestRepo bare(true);
  const std::pair<std::string, std::string> cases[] = {
      {plain.str(), std::string(kNotARepositoryText)},
      {(plain.path() / "missing").string(), std::string(kNotARepositoryText)},
      {(repo.path() / ".git").string(), std::string(kGitFolderAboveText) + repo.str()},
      {bare.str(), std::string(kBareRepositoryText)},
  };
  for (const auto& [folder, text] : cases) {
    auto top = worktree_top_level(folder);
    ASSERT_FALSE(top) << folder;
    EXPECT_EQ(top.error(), text) << folder;
  }
  // A bad path is refused before git runs, so even a relative repository path reports the path.
  EXPECT_EQ(resolve_worktree_path("relative", "../x").error(), kPathOutsideText);
  // The path is acceptable here, so the refusal comes from the empty repository path.
  EXPECT_FALSE(resolve_worktree_path("", "a.txt"));
}

TEST(WorktreePath, RefusesAFileBehindALinkToAFolderOutside) {
  TestRepo repo;
  TempDir elsewhere;
  testing::write_file(elsewhere.path() / "precious.txt", "keep\n");
  std::filesystem::create_directory_symlink(elsewhere.path(), repo.path() / "link");

  // Built by hand because resolve_worktree_path would already refuse this path, and the disk check
  // is to be tested alone.
  WorktreePath through_link{repo.str(), "link/precious.txt"};
  auto file = worktree_file_on_disk(through_link);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), kPathOutsideText);

  // The link itself lies inside: acting on it acts on the link, not on its target.
  WorktreePath the_link{repo.str(), "link"};
  auto link = worktree_file_on_disk(the_link);
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(*link, repo.path() / "link");
}

}  // namespace
}  // namespace quarvel
