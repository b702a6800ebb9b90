// Every command that acts on one file of the working tree takes its path through the same
// inside-the-tree check, symbolic links on the way included.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "git/commands/conflicts.h"
#include "git/commands/diffs.h"
#include "git/commands/line_staging.h"
#include "git/commands/stashes.h"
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

// Every command that takes a page path, each with the one path it is given.
std::vector<std::pair<const char*, PathCommand>> path_commands() {
  return {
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
      {"stash with paths",
       [](auto& r, auto& p) {
         return error_of(stash_blocking(r, std::nullopt, std::vector<std::string>{p}));
       }},
  };
}

TEST(PathCommands, NoneReadsOrWritesThroughALinkToAFolderOutside) {
  const auto commands = path_commands();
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

// A name that is not UTF-8 ("caf\xe9.txt") reaches the page as "caf\uFFFD.txt", the name of
// another file here. Every command given that text refuses it and touches neither file.
TEST(PathCommands, NoneActsOnANameThatIsNotUtf8) {
  const std::string latin1 = "caf\xe9.txt";
  const std::string replaced = "caf\xef\xbf\xbd.txt";  // what the page holds for it
  const std::string folder_file = "d\xe9/new.txt";     // listed as the untracked folder "d\xe9/"
  TestRepo repo;
  repo.commit_file(latin1, "one\n", "first");
  repo.commit_file(replaced, "one\n", "second");
  repo.write(latin1, "two\n");
  repo.write(replaced, "two\n");
  repo.write(folder_file, "new\n");

  auto rows = status_blocking(repo.str());
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(answer_json(*rows),
            "[{\"path\":\"caf\xef\xbf\xbd.txt\",\"staged\":false,\"status_label\":\"modified\","
            "\"path_lossy\":true},"
            "{\"path\":\"caf\xef\xbf\xbd.txt\",\"staged\":false,\"status_label\":\"modified\","
            "\"path_lossy\":false},"
            "{\"path\":\"d\xef\xbf\xbd/\",\"staged\":false,\"status_label\":\"untracked\","
            "\"path_lossy\":true}]");

  const std::string index = repo.git({"ls-files", "--stage"});
  for (const auto& [name, command] : path_commands()) {
    for (const std::string& path :
         {replaced, std::string("d\xef\xbf\xbd/"), std::string("d\xef\xbf\xbd/new.txt")}) {
      EXPECT_EQ(command(repo.str(), path), std::string(kNameNotUtf8Text)) << name << " " << path;
    }
  }
  EXPECT_EQ(repo.git({"ls-files", "--stage"}), index);
  EXPECT_EQ(repo.read(latin1), "two\n");
  EXPECT_EQ(repo.read(replaced), "two\n");
  EXPECT_EQ(repo.read(folder_file), "new\n");
  EXPECT_EQ(repo.git({"stash", "list"}), "");

  // Without a name that reads as it, the file whose name really is that text is acted on.
  fs::remove(repo.path() / latin1);
  repo.git({"rm", "-q", "--cached", "--", latin1});
  repo.git({"commit", "-qm", "third"});
  ASSERT_TRUE(discard_file_blocking(repo.str(), replaced));
  EXPECT_EQ(repo.read(replaced), "one\n");
}

}  // namespace
}  // namespace quarvel
