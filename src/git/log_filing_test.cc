#include "git/log_filing.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestRepo;

std::string describe(const FilingChange& c) {
  std::string text;
  if (c.repository) text += "repository ";
  if (c.parents) text += "parents ";
  if (c.printing) text += "printing ";
  if (c.refs) text += "refs ";
  if (c.head) text += "head ";
  return text.empty() ? "nothing" : text;
}

// Each change made at the path is told apart by the one comparison, as what the kept history must
// renew: another repository at the path (the kept history goes whole), what changes the parents git
// sees (the walk is made afresh), what changes what the log prints (the kept fields go), the refs and
// HEAD. Changes of the repository's identity and of the config files are also seen without git.
TEST(HistoryFiling, TellsEachChangeAtThePathApart) {
  TempDir top;
  const fs::path path = top.path() / "repo";
  // The repository the path reaches, made with one commit; `other` is another, cloned from it.
  auto init = [&](const fs::path& where) {
    ASSERT_EQ(testing::run_command({"git", "init", "-q", "-b", "main", where.string()}).exit_code,
              0);
    ASSERT_EQ(testing::run_command(
                  {"git", "-C", where.string(), "commit", "-q", "--allow-empty", "-m", "one"})
                  .exit_code,
              0);
  };
  auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", path.string()});
    const auto out = testing::run_command(args);
    EXPECT_EQ(out.exit_code, 0) << out.err;
    return out.out;
  };
  const fs::path real = top.path() / "real";
  init(real);
  fs::create_directory_symlink(real, path);
  const fs::path other = top.path() / "other";
  ASSERT_EQ(testing::run_command({"git", "clone", "-q", real.string(), other.string()}).exit_code,
            0);
  // A linked worktree of each, for the link file's case.
  const fs::path tree = top.path() / "tree";
  ASSERT_EQ(testing::run_command(
                {"git", "-C", real.string(), "worktree", "add", "-q", "--detach", tree.string()})
                .exit_code,
            0);
  const fs::path other_tree = top.path() / "other-tree";
  ASSERT_EQ(testing::run_command({"git", "-C", other.string(), "worktree", "add", "-q", "--detach",
                                  other_tree.string()})
                .exit_code,
            0);

  const fs::path in_place = top.path() / "in-place";
  ASSERT_EQ(
      testing::run_command({"git", "clone", "-q", other.string(), in_place.string()}).exit_code, 0);

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string at;  // the path read, when not `path`
    FilingChange want;
    bool quiet;  // nothing seen without git
  };
  const std::string global = (testing::test_home() / ".gitconfig").string();
  // The user's config is the test program's own: what is set there goes again at the end.
  struct Unset {
    std::string file;
    ~Unset() { testing::run_command({"git", "config", "--file", file, "--unset", "log.decorate"}); }
  } unset{global};
  const Case cases[] = {
      {"nothing", [] {}, "", {}, true},
      {"a branch moved",
       [&] {
         git({"commit", "-q", "--allow-empty", "-m", "two"});
       },
       "",
       {.refs = true, .head = true},
       true},
      {"a tag",
       [&] {
         git({"tag", "v1"});
       },
       "",
       {.refs = true},
       true},
      {"HEAD detached on its commit",
       [&] {
         git({"checkout", "-q", "--detach"});
       },
       "",
       {.refs = true, .head = true},
       true},
      {"a replace ref",
       [&] {
         git({"replace", "--graft", "HEAD"});
       },
       "",
       {.parents = true, .refs = true},
       true},
      {"core.useReplaceRefs turned off",
       [&] {
         git({"config", "core.useReplaceRefs", "false"});
       },
       "",
       {.parents = true},
       false},
      {"a commit-graph file",
       [&] {
         git({"commit-graph", "write", "--reachable"});
       },
       "",
       {.parents = true},
       true},
      {"log.decorate in the user's config",
       [&] {
         git({"config", "--file", global, "log.decorate", "full"});
       },
       "",
       {.printing = true},
       false},
      {"log.excludeDecoration in the repository's config",
       [&] {
         git({"config", "log.excludeDecoration", "refs/tags/"});
       },
       "",
       {.printing = true},
       false},
      {"the link repointed to another repository",
       [&] {
         fs::remove(path);
         fs::create_directory_symlink(other, path);
       },
       "",
       {.repository = true, .parents = true, .printing = true, .refs = true, .head = true},
       false},
      {"the folder moved aside and a clone of the same made in its place",
       [&] {
         fs::rename(in_place, top.path() / "aside");
         ASSERT_EQ(testing::run_command({"git", "clone", "-q", other.string(), in_place.string()})
                       .exit_code,
                   0);
       },
       in_place.string(),
       {.repository = true},
       false},
      {"a worktree's link file pointed at another repository's worktree",
       [&] { testing::write_file(tree / ".git", testing::read_file(other_tree / ".git")); },
       tree.string(),
       {.repository = true, .parents = true, .printing = true, .refs = true},
       false},
  };
  for (const Case& c : cases) {
    const std::string at = c.at.empty() ? path.string() : c.at;
    auto before = read_filing(at);
    ASSERT_TRUE(before) << c.what << ": " << before.error();
    ASSERT_TRUE(before->stamps) << c.what;
    EXPECT_TRUE(quiet_since(at, *before)) << c.what;
    c.change();
    auto after = read_filing(at);
    ASSERT_TRUE(after) << c.what << ": " << after.error();
    EXPECT_EQ(describe(compare_filing(*before, *after)), describe(c.want)) << c.what;
    EXPECT_EQ(quiet_since(at, *before), c.quiet) << c.what;
  }
}

// A ref that names nothing git can read is left out of the refs, by name: a file holding no object
// name (for-each-ref warns of it), and one naming an object the repository lacks (found once git's
// walk fails for it).
TEST(HistoryFiling, LeavesOutBrokenRefsByName) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  testing::write_file(repo.path() / ".git/refs/heads/garbage", "not an object name\n");
  testing::write_file(repo.path() / ".git/refs/heads/lost",
                      "0123456789012345678901234567890123456789\n");
  auto filing = read_filing(repo.str());
  ASSERT_TRUE(filing) << filing.error();
  EXPECT_EQ(filing->broken, std::vector<std::string>{"refs/heads/garbage"});
  EXPECT_NE(filing->refs.find("refs/heads/lost"), std::string::npos);
  ASSERT_TRUE(leave_out_missing_objects(repo.str(), *filing));
  EXPECT_EQ(filing->broken, (std::vector<std::string>{"refs/heads/garbage", "refs/heads/lost"}));
  EXPECT_EQ(filing->refs, repo.head() + " refs/heads/main\n");
  EXPECT_FALSE(leave_out_missing_objects(repo.str(), *filing));
  EXPECT_EQ(broken_refs_warning(filing->broken),
            "refs/heads/garbage and refs/heads/lost point at nothing git can read, so the graph "
            "shows the history of the other refs without them. git update-ref -d NAME removes a "
            "broken ref.");
}

// The folders found on disk before git runs are the ones git names, where the path is a repository's
// top, a folder inside it, a linked worktree (whose common folder is the main one's) or a folder
// named with bytes that are no UTF-8 (the filing keeps the bytes git gave, so that its walk files
// and folders are found), and none is guessed for a folder outside any repository: a guess git
// does not confirm leaves the first call to run git after the filing.
TEST(HistoryFiling, FindsTheFoldersGitNamesOnDisk) {
  TestRepo repo;
  repo.git({"commit", "-q", "--allow-empty", "-m", "one"});
  fs::create_directories(repo.path() / "sub" / "dir");
  TempDir elsewhere;
  const fs::path worktree = elsewhere.path() / "linked";
  repo.git({"worktree", "add", "-q", worktree.string()});
  const fs::path odd = elsewhere.path() / "odd \xff\xfe";
  ASSERT_EQ(testing::run_command({"git", "clone", "-q", repo.str(), odd.string()}).exit_code, 0);
  ASSERT_EQ(
      testing::run_command({"git", "-C", odd.string(), "commit-graph", "write", "--reachable"})
          .exit_code,
      0);
  for (const fs::path& path : {repo.path(), repo.path() / "sub" / "dir", worktree, odd}) {
    const auto filing = read_filing(path.string());
    ASSERT_TRUE(filing.has_value()) << path << ": " << filing.error();
    ASSERT_EQ(filing->folders.size(), 4u) << path;
    const auto found = folders_on_disk(path.string());
    ASSERT_TRUE(found.has_value()) << path;
    EXPECT_EQ(*found, filing->folders) << path;
    EXPECT_EQ(walk_file_stamps_in(*found), *filing->stamps) << path;
  }
  EXPECT_NE(folders_on_disk(worktree.string())->at(0), folders_on_disk(repo.str())->at(0));
  EXPECT_FALSE(folders_on_disk(elsewhere.path().string()).has_value());
}

}  // namespace
}  // namespace quarvel
