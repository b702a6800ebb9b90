// Every command that acts on one file of the working tree takes its path through the same
// inside-the-tree check, symbolic links on the way included.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "git/commands/conflicts.h"
#include "git/commands/diffs.h"
#include "git/commands/line_staging.h"
#include "git/commands/working_tree.h"
#include "git/paths.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TempDir;
using testing::TestRepo;
namespace fs = std::filesystem;

template <class T>
std::optional<std::string> error_of(const Expected<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

using PathCommand =
    std::function<std::optional<std::string>(const std::string&, const std::string&)>;

TEST(PathCommands, NoneReadsOrWritesThroughALinkToAFolderOutside) {
  const std::pair<const char*, PathCommand> commands[] = {
      {"stage_file", [](auto& r, auto& p) { return error_of(stage_file_blocking(r, p)); }},
      {"unstage_file", [](auto& r, auto& p) { return error_of(unstage_file_blocking(r, p)); }},
      {"discard_file", [](auto& r, auto& p) { return error_of(discard_file_blocking(r, p)); }},
      {"file_diff",
       [](auto& r, auto& p) { return error_of(file_diff_blocking(r, p, DiffSide::working)); }},
      {"file_diff staged",
       [](auto& r, auto& p) { return error_of(file_diff_blocking(r, p, DiffSide::staged)); }},
      {"file_hunks", [](auto& r, auto& p) { return error_of(file_hunks_blocking(r, p)); }},
      {"stage_hunk",
       [](auto& r, auto& p) {
         return error_of(stage_hunk_blocking(r, p, ShownHunk{0, "@@"}));
       }},
      {"discard_hunk",
       [](auto& r, auto& p) {
         return error_of(discard_hunk_blocking(r, p, ShownHunk{0, "@@"}));
       }},
      {"stage_hunk_lines",
       [](auto& r, auto& p) {
         return error_of(stage_hunk_lines_blocking(r, p, ShownHunk{0, "@@"}, {1}));
       }},
      {"unstage_hunk_lines",
       [](auto& r, auto& p) {
         return error_of(unstage_hunk_lines_blocking(r, p, ShownHunk{0, "@@"}, {1}));
       }},
      {"discard_hunk_lines",
       [](auto& r, auto& p) {
         return error_of(discard_hunk_lines_blocking(r, p, ShownHunk{0, "@@"}, {1}));
       }},
      {"has_conflict_markers",
       [](auto& r, auto& p) { return error_of(has_conflict_markers_blocking(r, p)); }},
  };

  TempDir outside;
  testing::write_file(outside.path() / "secret.txt", "<<<<<<< secret\n");
  TestRepo repo;
  repo.commit_file("moved/secret.txt", "tracked\n", "first");
  // A tracked folder replaced by a link, and an untracked link, both to the same folder elsewhere.
  fs::remove_all(repo.path() / "moved");
  fs::create_directory_symlink(outside.path(), repo.path() / "moved");
  fs::create_directory_symlink(outside.path(), repo.path() / "linkdir");
  const std::string index = repo.git({"ls-files", "--stage"});

  for (const auto& [name, command] : commands) {
    for (const std::string path : {"linkdir/secret.txt", "moved/secret.txt"}) {
      EXPECT_EQ(command(repo.str(), path), std::string(kPathOutsideText)) << name << " " << path;
    }
  }
  EXPECT_EQ(repo.git({"ls-files", "--stage"}), index);
  EXPECT_EQ(testing::read_file(outside.path() / "secret.txt"), "<<<<<<< secret\n");

  // A file that is itself a link stays a path inside the tree: git reads the link, not its target.
  fs::create_symlink(outside.path() / "secret.txt", repo.path() / "link.txt");
  auto hunks = file_hunks_blocking(repo.str(), "link.txt");
  ASSERT_TRUE(hunks) << hunks.error();
  ASSERT_EQ(hunks->hunks.size(), 1u);
  EXPECT_EQ(hunks->hunks[0].find("secret\n"), std::string::npos) << hunks->hunks[0];
}

}  // namespace
}  // namespace quarvel
