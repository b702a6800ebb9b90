#include "git/mod.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TempDir;
using testing::TestRepo;

TEST(CurrentBranch, NamesBranchUnbornBranchDetachedHeadAndNoRepository) {
  TestRepo repo;
  EXPECT_EQ(current_branch(repo.str()).value(), "main");  // unborn: no commit yet
  repo.git({"checkout", "-q", "-b", "feature/login"});
  EXPECT_EQ(current_branch(repo.str()).value(), "feature/login");
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(current_branch(repo.str()).value(), "HEAD");

  TempDir plain;
  auto none = current_branch(plain.str());
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "");
  EXPECT_FALSE(current_branch(""));
}

}  // namespace
}  // namespace quarvel
