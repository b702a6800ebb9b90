/*
 * Runs status, staging, unstaging, discarding and the fingerprint against real git repositories
 * built in temporary folders, and checks what git's index and the disk hold afterwards. The status
 * tests go from raw porcelain bytes to labelled rows; the action tests then use the same relative
 * paths those rows carry. The discard tests also check what must survive: neighbouring files,
 * folders, files outside the tree and git's own folder. The fingerprint tests apply a list of
 * changes in order to one repository, so a step depends on the state left by the steps before it.
 * The watch tests compare the watched answer with a direct read and count how often git was asked.
 */
#include "git/commands/working_tree.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "git/commands/diffs.h"
#include "git/paths.h"
#include "support/git_fixture.h"
#include "util/platform.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::FakeGitOnPath;
using testing::TempDir;
using testing::TestRepo;

// Valid UTF-8 outside ASCII, so status must not mark it as lossy. The last hex escape ends at the
// dot, which is no hex digit.
const std::string kCafe = "caf\xc3\xa9.txt";

// Reads the staged content of a file: git takes ":path" as the index entry, counted from the top
// level, and not as a pattern, so "*.txt" names just the file of that name.
std::string index_of(const TestRepo& repo, const std::string& path) {
  return repo.git({"show", ":" + path});
}

TEST(StatusParse, ReadsNulSeparatedEntries) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs; as a plain C string the text would end after "R
  // new.txt". "MM" and " D" are two-byte entries without a path, put in the middle to show that
  // skipping them doesn't lose the entry that follows.
  const std::string out = "R  new.txt\0old.txt\0 M my file.txt\0?? notes/\0MM\0 D\0A  x\0"s;
  auto rows = parse_status_z(out);
  // Seven entries give four rows: "old.txt" is used up as the old path of the rename and the two
  // short entries are dropped. Read as an entry of its own, "old.txt" would be a fifth row.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].path, "new.txt");
  EXPECT_EQ(rows[1].path, "my file.txt");
  EXPECT_EQ(rows[2].path, "notes/");
  EXPECT_EQ(rows[3].path, "x");
  EXPECT_TRUE(parse_status_z("").empty());
}

// Each row is a real repository whose status shows one porcelain case.
TEST(Status, LabelsEveryPorcelainCase) {
  // The setup runs on a repository where a.txt is already committed with "a\n", and it must leave
  // exactly one changed path. The lossy flag defaults to false, so only the cases with broken
  // UTF-8 name it.
  struct Case {
    std::string name;
    std::function<void(const TestRepo&)> setup;
    std::string path;
    bool staged;
    std::string label;
    bool lossy = false;
  };
  // Two branches that each changed a.txt, or each added b.txt, merged.
  const auto conflict = [](const TestRepo& r, const std::string& path, bool remove_mine) {
    // Which conflict comes out depends on the common base: a.txt exists there, so two edits give
    // UU, while b.txt does not, so two additions give AA.
    r.git({"checkout", "-q", "-b", "other"});
    r.commit_file(path, "other\n", "other");
    r.git({"checkout", "-q", "main"});
    // Our side deletes the file that the other branch edits, which git reports as DU.
    if (remove_mine) {
      r.git({"rm", "-q", path});
      r.git({"commit", "-qm", "removed"});
    } else {
      r.commit_file(path, "mine\n", "mine");
    }
    // This merge is meant to stop on the conflict and exit with a failure, leaving the unmerged
    // path in the index for status to find.
    r.try_git({"merge", "other"});
  };
  const Case cases[] = {
      {"MM",
       [](const TestRepo& r) {
         // Three contents are in play: HEAD has "a", the index "b" and the disk "c", so both
         // status letters are M.
         r.write("a.txt", "b\n");
         r.git({"add", "a.txt"});
         r.write("a.txt", "c\n");
       },
       "a.txt", true, "modified (+ more unstaged)"},
      {" M", [](const TestRepo& r) { r.write("a.txt", "b\n"); }, "a.txt", false, "modified"},
      {"AM",
       [](const TestRepo& r) {
         r.write("new.txt", "1\n");
         r.git({"add", "new.txt"});
         r.write("new.txt", "2\n");
       },
       "new.txt", true, "modified (+ more unstaged)"},
      {"A ",
       [](const TestRepo& r) {
         r.write("new.txt", "1\n");
         r.git({"add", "new.txt"});
       },
       "new.txt", true, "staged"},
      {"D ",
       [](const TestRepo& r) {
         r.git({"rm", "-q", "a.txt"});
       },
       "a.txt", true, "staged"},
      {" D", [](const TestRepo& r) { fs::remove(r.path() / "a.txt"); }, "a.txt", false, "deleted"},
      {" T",
       [](const TestRepo& r) {
         fs::remove(r.path() / "a.txt");
         // The link may dangle, since git records the link's text and not what it points to.
         fs::create_symlink("elsewhere", r.path() / "a.txt");
       },
       "a.txt", false, "type changed"},
      {"T ",
       [](const TestRepo& r) {
         fs::remove(r.path() / "a.txt");
         fs::create_symlink("elsewhere", r.path() / "a.txt");
         r.git({"add", "a.txt"});
       },
       "a.txt", true, "staged"},
      // Conflicted: nothing of it is staged until it is resolved.
      {"UU", [&](const TestRepo& r) { conflict(r, "a.txt", false); }, "a.txt", false, "conflicted"},
      {"AA", [&](const TestRepo& r) { conflict(r, "b.txt", false); }, "b.txt", false, "conflicted"},
      {"DU", [&](const TestRepo& r) { conflict(r, "a.txt", true); }, "a.txt", false, "conflicted"},
      // Staged, then deleted from the disk: both sides.
      {"MD",
       [](const TestRepo& r) {
         r.write("a.txt", "b\n");
         r.git({"add", "a.txt"});
         fs::remove(r.path() / "a.txt");
       },
       "a.txt", true, "staged (+ deleted unstaged)"},
      {"AD",
       [](const TestRepo& r) {
         r.write("new.txt", "1\n");
         r.git({"add", "new.txt"});
         fs::remove(r.path() / "new.txt");
       },
       "new.txt", true, "staged (+ deleted unstaged)"},
      // Taken out of the index and kept on the disk: git lists it as "D " and "??", one file.
      {"D  and ??",
       [](const TestRepo& r) {
         r.git({"rm", "-q", "--cached", "a.txt"});
       },
       "a.txt", true, "staged (+ untracked on disk)"},
      {"?? folder", [](const TestRepo& r) { r.write("notes/todo.txt", "x\n"); }, "notes/", false,
       "untracked"},
      {"R ",
       [](const TestRepo& r) {
         // The content is unchanged, so git pairs the removal with the addition and lists one
         // rename; the row carries the new name.
         r.git({"mv", "a.txt", "renamed.txt"});
       },
       "renamed.txt", true, "staged"},
      {"space", [](const TestRepo& r) { r.write("my file.txt", "x\n"); }, "my file.txt", false,
       "untracked"},
      {"accent", [](const TestRepo& r) { r.write(kCafe, "x\n"); }, kCafe, false, "untracked"},
      // A name in bytes that are not UTF-8 reaches the page marked.
      {"not UTF-8", [](const TestRepo& r) { r.write("caf\xe9.txt", "x\n"); }, "caf\xe9.txt", false,
       "untracked", true},
      {"not UTF-8, tracked",
       [](const TestRepo& r) {
         // The broken byte sits in the folder's name here, so the mark has to cover the whole path
         // and not just the file name. A byte of 0xE9 opens a three-byte UTF-8 sequence, and "/"
         // cannot continue it.
         r.commit_file("d\xe9/a.txt", "x\n", "d");
         r.write("d\xe9/a.txt", "y\n");
       },
       "d\xe9/a.txt", false, "modified", true},
  };
  for (const auto& c : cases) {
    // A fresh repository for each case keeps one setup's leftovers from adding rows to the next.
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    c.setup(repo);
    auto rows = status_blocking(repo.str());
    ASSERT_TRUE(rows) << c.name << ": " << rows.error();
    ASSERT_EQ(rows->size(), 1u) << c.name;
    EXPECT_EQ((*rows)[0].path, c.path) << c.name;
    EXPECT_EQ((*rows)[0].staged, c.staged) << c.name;
    EXPECT_EQ((*rows)[0].status_label, c.label) << c.name;
    EXPECT_EQ((*rows)[0].path_lossy, c.lossy) << c.name;
  }
}

TEST(Status, CleanTreeIsEmptyAndAFailureIsGitsText) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  auto rows = status_blocking(repo.str());
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  TempDir plain;
  // Git also searches the parent folders, so this needs a temporary folder that does not itself
  // lie inside a repository.
  auto outside = status_blocking(plain.str());
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().find("not a git repository"), std::string::npos) << outside.error();
}

// Staging, unstaging and discarding work on names git would quote or read as patterns.
TEST(FileActions, WorkOnUnusualNames) {
  // Read as patterns, "f[1].txt" and "*.txt" both match f1.txt as well, which makes that file the
  // witness for a path that was not taken literally.
  for (const std::string& name :
       {std::string("my file.txt"), kCafe, std::string("f[1].txt"), std::string("*.txt")}) {
    TestRepo repo;
    repo.commit_file(name, "one\n", "first");
    repo.commit_file("f1.txt", "other\n", "other");
    repo.write(name, "two\n");
    // The witness needs a change of its own, or staging or discarding it by mistake would leave no
    // trace.
    repo.write("f1.txt", "other changed\n");

    ASSERT_TRUE(stage_file_blocking(repo.str(), name)) << name;
    EXPECT_EQ(index_of(repo, name), "two\n") << name;
    EXPECT_EQ(index_of(repo, "f1.txt"), "other\n") << name << ": only the named file is staged";

    // Unstaging has to come before the discard: a discard restores from the index, so with "two"
    // still staged the file would go back to "two" and not to "one".
    ASSERT_TRUE(unstage_file_blocking(repo.str(), name)) << name;
    EXPECT_EQ(index_of(repo, name), "one\n") << name;

    ASSERT_TRUE(discard_file_blocking(repo.str(), name)) << name;
    EXPECT_EQ(repo.read(name), "one\n") << name;
    EXPECT_EQ(repo.read("f1.txt"), "other changed\n") << name << ": only the named file goes back";
  }
}

TEST(FileActions, ActOnTheTopLevelWhenASubfolderWasOpened) {
  TestRepo repo;
  repo.commit_file("src/a.txt", "top\n", "first");
  // Taken relative to the opened subfolder, "src/a.txt" would name this nested file, so a wrong
  // base folder finds a real file and shows up as wrong content instead of an error.
  repo.commit_file("src/src/a.txt", "nested\n", "second");
  repo.write("src/a.txt", "top changed\n");
  // The same path below the subfolder has changes of its own, which must never be the answer.
  repo.write("src/src/a.txt", "nested changed\n");
  const std::string sub = repo.str() + "/src";

  auto hunks = file_hunks_blocking(sub, "src/a.txt");
  ASSERT_TRUE(hunks) << hunks.error();
  // Git leaves out a line count of 1, hence "-1 +1" and not "-1,1 +1,1". The hunk text is expected
  // without a final newline.
  EXPECT_EQ(hunks->hunks, std::vector<std::string>{"@@ -1 +1 @@\n-top\n+top changed"});
  ASSERT_TRUE(stage_file_blocking(sub, "src/a.txt"));
  EXPECT_EQ(index_of(repo, "src/a.txt"), "top changed\n");
  EXPECT_EQ(index_of(repo, "src/src/a.txt"), "nested\n");
  // The index must hold "top" again before the discard, which copies from the index to the disk.
  ASSERT_TRUE(unstage_file_blocking(sub, "src/a.txt"));
  ASSERT_TRUE(discard_file_blocking(sub, "src/a.txt"));
  EXPECT_EQ(repo.read("src/a.txt"), "top\n");
}

// Before the first commit HEAD names no commit, so there is no older version to put back in the
// index. Unstaging then means dropping the entry, which leaves the file untracked with its content
// intact.
TEST(FileActions, UnstageBeforeTheFirstCommit) {
  TestRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  ASSERT_TRUE(unstage_file_blocking(repo.str(), "a.txt"));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? a.txt\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");
}

TEST(FileActions, GitRefusalsAreTheErrorText) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  auto staged = stage_file_blocking(repo.str(), "nope.txt");
  ASSERT_FALSE(staged);
  // The whole text is compared, its final newline included, so git's standard error has to come
  // through untrimmed.
  EXPECT_EQ(staged.error(), "fatal: pathspec 'nope.txt' did not match any files\n");
  EXPECT_FALSE(unstage_file_blocking(repo.str(), "nope.txt"));
}

TEST(DiscardFile, KeepsTheStagedPartOfATrackedFile) {
  TestRepo repo;
  repo.commit_file("a.txt", "one\n", "first");
  repo.write("a.txt", "two\n");
  repo.git({"add", "a.txt"});
  // HEAD has "one", the index "two" and the disk "three". A discard that restored from HEAD would
  // give "one" and lose the staged work.
  repo.write("a.txt", "three\n");
  ASSERT_TRUE(discard_file_blocking(repo.str(), "a.txt"));
  EXPECT_EQ(index_of(repo, "a.txt"), "two\n");
  EXPECT_EQ(repo.read("a.txt"), "two\n");
}

TEST(DiscardFile, RemovesExactlyTheUntrackedFile) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("my file.txt", "x\n");
  // This name begins with the name being removed, so it would go too if names were matched by
  // prefix.
  repo.write("my file.txt.bak", "y\n");
  repo.write(kCafe, "z\n");
  ASSERT_TRUE(discard_file_blocking(repo.str(), "my file.txt"));
  ASSERT_TRUE(discard_file_blocking(repo.str(), kCafe));
  EXPECT_FALSE(fs::exists(repo.path() / "my file.txt"));
  EXPECT_FALSE(fs::exists(repo.path() / kCafe));
  EXPECT_EQ(repo.read("my file.txt.bak"), "y\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");
}

TEST(DiscardFile, NeverRemovesAFolder) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("notes/todo.txt", "x\n");
  // The trailing slash is how status lists a folder whose files are all untracked, so this is the
  // path a row would hand back.
  auto result = discard_file_blocking(repo.str(), "notes/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "couldn't remove notes/: Is a directory");
  EXPECT_EQ(repo.read("notes/todo.txt"), "x\n");
}

TEST(DiscardFile, RefusesPathsOutsideTheWorkingTree) {
  TempDir outside;
  testing::write_file(outside.path() / "precious.txt", "keep\n");
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  fs::create_directory_symlink(outside.path(), repo.path() / "link");
  // The two temporary folders are separate, so this path has to climb out of the repository with
  // ".." before it reaches the file.
  const std::string relative_out =
      fs::relative(outside.path() / "precious.txt", repo.path()).string();
  // Five ways out of the working tree: an absolute path, a climb at the start, a link to a folder
  // outside, git's own folder, and a climb hidden in the middle, where "a/.." is back at the top
  // level and the second ".." leaves it.
  for (const std::string& path :
       {(outside.path() / "precious.txt").string(), relative_out, std::string("link/precious.txt"),
        std::string(".git/config"), std::string("a/../../x")}) {
    auto result = discard_file_blocking(repo.str(), path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error(), kPathOutsideText) << path;
  }
  EXPECT_EQ(testing::read_file(outside.path() / "precious.txt"), "keep\n");
  EXPECT_TRUE(fs::exists(repo.path() / ".git" / "config"));
  // An empty path has an error text of its own, distinct from the one for paths that lead outside.
  EXPECT_EQ(discard_file_blocking(repo.str(), "").error(), kNoFilePathText);
  EXPECT_EQ(stage_file_blocking(repo.str(), "/etc/hostname").error(), kPathOutsideText);
  EXPECT_EQ(unstage_file_blocking(repo.str(), "../x").error(), kPathOutsideText);
}

// A link inside the tree into the repository's own folder is no way into the working tree.
TEST(DiscardFile, RefusesPathsThatReachTheGitFolderThroughALink) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  fs::create_directory_symlink(".git", repo.path() / "gl");
  fs::create_directory_symlink(".git/hooks", repo.path() / "hk");
  fs::create_directories(repo.path() / "deep");
  // A link's relative target is counted from the folder that holds the link, so "../.git" from
  // deep reaches the repository's own folder.
  fs::create_directory_symlink("../.git", repo.path() / "deep" / "up");
  // Makes a chain of links: "inside/up/HEAD" goes through inside to deep, then through up to .git.
  // Checking just the first link would let it pass.
  fs::create_directory_symlink("deep", repo.path() / "inside");
  repo.write("deep/mine.txt", "mine\n");
  testing::write_file(repo.path() / ".git" / "hooks" / "pre-commit", "#!/bin/sh\n");
  // Kept from before the attempts, so that the comparison at the end shows any change to the file
  // and not just its loss.
  const std::string config = repo.read(".git/config");
  for (const char* path :
       {"gl/config", "gl/objects/x", "hk/pre-commit", "deep/up/config", "inside/up/HEAD"}) {
    EXPECT_EQ(discard_file_blocking(repo.str(), path).error(), kPathOutsideText) << path;
    EXPECT_EQ(stage_file_blocking(repo.str(), path).error(), kPathOutsideText) << path;
  }
  EXPECT_EQ(repo.read(".git/config"), config);
  EXPECT_TRUE(fs::exists(repo.path() / ".git" / "hooks" / "pre-commit"));
  // A link to a folder of the tree itself is still inside (git lists nothing behind a link).
  EXPECT_TRUE(resolve_worktree_path(repo.str(), "inside/mine.txt")) << "inside/mine.txt";
}

// A folder of the tree swapped again and again with a link to a folder outside (one atomic rename),
// while the file inside it is removed: no removal may ever land on the outside file. First the
// removal itself at full speed, then the whole discard with its git runs; bounded in count and time.
TEST(DiscardFile, AFolderSwappedForALinkNeverLeadsTheRemovalOutside) {
  TempDir outside;
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  fs::create_directories(repo.path() / "d");
  fs::create_directory_symlink(outside.path(), repo.path() / "swap");
  // The descriptor stays on the real folder whichever of the two names it has at the moment, so
  // the inner file can be put back while the names are being swapped.
  const int real_dir = ::open((repo.path() / "d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(real_dir, 0);
  // Restores both files before a removal. In the real folder the file is only created when absent.
  // The outside one is rewritten only when missing, which would hide its loss, so the loops must
  // check it after a removal and stop before the next call here.
  const auto put_back = [&](const fs::path& dir_of_file) {
    const int fd = ::openat(real_dir, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    if (!fs::exists(dir_of_file / "f.txt")) testing::write_file(dir_of_file / "f.txt", "f\n");
  };
  put_back(outside.path());
  const std::string d = (repo.path() / "d").string();
  const std::string swap = (repo.path() / "swap").string();

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> swaps{0};
  // No ASSERT may stand between this line and the join: it would return early, and destroying a
  // thread that is still joinable ends the whole program.
  std::thread swapper([&] {
    while (!stop.load()) {
      // The exchange trades the two names in one step, so "d" exists at every moment, either as
      // the real folder or as the link. A failed call is simply not counted, and the check on the
      // number of swaps then shows that no race took place.
      if (::syscall(SYS_renameat2, AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) ==
          0) {
        ++swaps;
      }
    }
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  std::size_t removals = 0, removed_inside = 0, discards = 0, discarded_inside = 0;
  bool outside_kept = true;
  // Ends after 20000 rounds, at the deadline or as soon as the outside file is gone, whichever
  // comes first.
  for (; removals < 20000 && std::chrono::steady_clock::now() < deadline && outside_kept;
       ++removals) {
    put_back(outside.path());
    // A result that tests false counts as a removal that went through; the others are attempts
    // that were turned down or found nothing to remove.
    if (!remove_file_beneath(repo.path(), "d/f.txt")) ++removed_inside;
    outside_kept = fs::exists(outside.path() / "f.txt");
  }
  // The whole discard starts git processes and is far slower than the bare removal, so it gets its
  // own time limit and a smaller count.
  const auto discard_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (; discards < 200 && std::chrono::steady_clock::now() < discard_deadline && outside_kept;
       ++discards) {
    put_back(outside.path());
    if (discard_file_blocking(repo.str(), "d/f.txt")) ++discarded_inside;
    outside_kept = fs::exists(outside.path() / "f.txt");
  }
  // The swapping has to end before the results are read.
  stop = true;
  swapper.join();
  ::close(real_dir);

  EXPECT_TRUE(outside_kept) << "after " << removals << " removals and " << discards << " discards";
  EXPECT_EQ(testing::read_file(outside.path() / "f.txt"), "f\n");
  // The race was really run: the folder moved, and removals went through on both sides of it.
  EXPECT_GT(swaps.load(), 100u);
  // Together these two bounds need at least one removal that succeeded and one that did not. If
  // all went one way, the removals never met both the folder and the link. The count for whole
  // discards is printed but not checked.
  EXPECT_GT(removed_inside, 0u);
  EXPECT_LT(removed_inside, removals);
  std::printf(
      "races tried: %zu removals and %zu discards against %zu folder-link swaps, %zu and "
      "%zu removed inside, the outside file kept\n",
      removals, discards, swaps.load(), removed_inside, discarded_inside);
}

// Only git's answer "untracked" leads to a deletion; any other failure leaves the file.
TEST(DiscardFile, AGitFailureNeverDeletes) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("new.txt", "keep me\n");
  // With an unreadable index git cannot say whether new.txt is tracked, and that failure must not
  // be taken for "untracked".
  testing::write_file(repo.path() / ".git" / "index", "this is not an index");
  auto corrupt = discard_file_blocking(repo.str(), "new.txt");
  ASSERT_FALSE(corrupt);
  EXPECT_NE(corrupt.error().find("index"), std::string::npos) << corrupt.error();
  EXPECT_EQ(repo.read("new.txt"), "keep me\n");

  {
    // git answers the top-level query, then fails everything else.
    FakeGitOnPath fake("#!/bin/sh\ncase \"$*\" in *show-toplevel*) echo '" + repo.str() +
                       "';; *) echo 'fatal: something else' >&2; exit 128;; esac\n");
    auto failed = discard_file_blocking(repo.str(), "new.txt");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "fatal: something else\n");
  }
  EXPECT_EQ(repo.read("new.txt"), "keep me\n");
}

// The fingerprint changes with everything the window shows (the files' content as the hunk view
// shows it, every ref the graph and the header show, HEAD and the branch) and with nothing else.
TEST(RepoFingerprint, ChangesWithWhatTheWindowShowsAndOnlyThat) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("b.txt", "b\n", "second");
  TestRepo remote(true);
  repo.git({"remote", "add", "origin", remote.str()});
  // Writes the remote-tracking ref directly, so no fetch is needed; the configured remote is what
  // later allows origin/main to be set as an upstream.
  repo.git({"update-ref", "refs/remotes/origin/main", repo.head()});
  auto start = repo_fingerprint_blocking(repo.str());
  ASSERT_TRUE(start) << start.error();
  EXPECT_TRUE(start->starts_with(repo.head() + "|main|")) << *start;

  struct Change {
    std::string what;
    std::function<void()> make;
    bool changes;
  };
  // The order matters: the time stamp step needs a.txt still clean, and the later edits need it
  // already modified.
  const std::vector<Change> changes = {
      {"a clean file's time stamp",
       [&] {
         // Git compares the content when the time differs and still finds the file clean, so it is
         // not among the changed files whose times enter the digest.
         fs::last_write_time(repo.path() / "a.txt",
                             fs::last_write_time(repo.path() / "a.txt") + std::chrono::hours(1));
       },
       false},
      {"a clean file edited", [&] { repo.write("a.txt", "edited\n"); }, true},
      {"the modified file edited again", [&] { repo.write("a.txt", "edited again\n"); }, true},
      {"the modified file edited to the same length",
       [&] { repo.write("a.txt", "EDITED AGAIN\n"); }, true},
      {"an untracked file's content", [&] { repo.write("new.txt", "new\n"); }, true},
      {"the untracked file edited", [&] { repo.write("new.txt", "newer\n"); }, true},
      {"a branch made outside",
       [&] {
         repo.git({"branch", "topic"});
       },
       true},
      {"a branch moved outside",
       [&] {
         repo.git({"branch", "-f", "topic", "HEAD~1"});
       },
       true},
      {"a remote-tracking branch moved (a fetch)",
       [&] {
         repo.git({"update-ref", "refs/remotes/origin/main", "HEAD~1"});
       },
       true},
      {"a tag",
       [&] {
         repo.git({"tag", "v1"});
       },
       true},
      {"the refs packed",
       [&] {
         // Packing moves the refs into one file without changing a name or a value, so a digest
         // built from the ref files themselves would change here wrongly.
         repo.git({"pack-refs", "--all"});
       },
       false},
      {"an upstream set",
       [&] {
         // No ref moves here, only the configuration changes; the fingerprint notices because it
         // takes in each ref's upstream.
         repo.git({"branch", "-u", "origin/main"});
       },
       true},
      {"the branch switched",
       [&] {
         // The edited a.txt doesn't block the switch: topic is at the first commit, and the second
         // one only added b.txt.
         repo.git({"checkout", "-q", "topic"});
       },
       true},
      {"HEAD detached",
       [&] {
         // HEAD stays on the same commit, so it is the branch part of the fingerprint that has to
         // change.
         repo.git({"checkout", "-q", "--detach"});
       },
       true},
      {"nothing", [] {}, false},
  };
  std::string before = *start;
  for (const Change& change : changes) {
    change.make();
    auto after = repo_fingerprint_blocking(repo.str());
    ASSERT_TRUE(after) << change.what << ": " << after.error();
    EXPECT_EQ(*after != before, change.changes) << change.what;
    // Each step is compared with the one just before it, not with the start, so a change that
    // undid an earlier one would still count.
    before = *after;
  }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// A watched fingerprint is read by git only when something changed; each kind of change made outside the
// program gives the fingerprint git itself reads, and a poll after it that changes nothing is answered
// without git again.
TEST(FingerprintWatches, ReadsAgainAfterEveryKindOfChangeAndOnlyThen) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("deep/er/b.txt", "b\n", "second");
  repo.write(".gitignore", "*.log\n");
  repo.git({"add", ".gitignore"});
  repo.git({"commit", "-q", "-m", "ignore logs"});
  // With an hour until the recheck, time alone cannot cause a read during the test, so every extra
  // read comes from the watch.
  FingerprintWatches watches(std::chrono::hours(1));

  struct Change {
    std::string what;
    std::function<void()> make;
  };
  // Order matters here too: the file added to fresh/dir is only noticed if the watch taken after
  // the previous step covers the folders that step made.
  const std::vector<Change> changes = {
      {"a tracked file's content", [&] { repo.write("a.txt", "changed\n"); }},
      {"a tracked file deep down", [&] { repo.write("deep/er/b.txt", "changed\n"); }},
      {"a new untracked file", [&] { repo.write("new.txt", "new\n"); }},
      {"a new folder with a file", [&] { repo.write("fresh/dir/c.txt", "c\n"); }},
      {"a file in the new folder", [&] { repo.write("fresh/dir/d.txt", "d\n"); }},
      {"a file removed", [&] { fs::remove(repo.path() / "deep/er/b.txt"); }},
      {"a file renamed", [&] { fs::rename(repo.path() / "new.txt", repo.path() / "renamed.txt"); }},
      {"the index (git add elsewhere)",
       [&] {
         repo.git({"add", "a.txt"});
       }},
      {"HEAD (a commit elsewhere)",
       [&] {
         repo.git({"commit", "-q", "-m", "outside"});
       }},
      {"the branch (a switch elsewhere)",
       [&] {
         repo.git({"switch", "-q", "-c", "topic"});
       }},
      {"the ignore rules", [&] { repo.write(".gitignore", "*.txt\n"); }},
      {"the repository's excludes", [&] { repo.write(".git/info/exclude", "fresh/\n"); }},
      {"the modified file edited again", [&] { repo.write("a.txt", "changed again\n"); }},
      {"a branch made outside",
       [&] {
         repo.git({"branch", "outside"});
       }},
      {"a remote-tracking branch written outside (a fetch)",
       [&] {
         repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
       }},
      {"a file's mode",
       [&] {
         // Only the executable bit changes and the content stays, so the watch has to report
         // changes of attributes as well as writes.
         fs::permissions(repo.path() / "a.txt", fs::perms::owner_exec, fs::perm_options::add);
       }},
  };

  auto first = watches.fingerprint(repo.str());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, *repo_fingerprint_blocking(repo.str()));
  std::size_t reads = watches.git_reads();
  ASSERT_EQ(reads, 1u);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Nothing changed: answered from the watch.
    auto same = watches.fingerprint(repo.str());
    ASSERT_TRUE(same);
    // The round before ended with a direct read of the same repository, so this also shows that
    // git's own reading does not set off the watch.
    EXPECT_EQ(watches.git_reads(), reads);
    change.make();
    auto after = watches.fingerprint(repo.str());
    ASSERT_TRUE(after);
    // Exactly one more read is allowed per change. Whether the value differs from the last one is
    // not checked, only that it equals what git gives now.
    EXPECT_EQ(watches.git_reads(), ++reads);
    EXPECT_EQ(*after, *repo_fingerprint_blocking(repo.str()));
  }
}

// A watch sees the folders it was started on, not the path: another repository put at the path is
// read at the next poll.
TEST(FingerprintWatches, AnotherRepositoryAtThePathIsReadAtOnce) {
  TestRepo first;
  first.commit_file("a.txt", "a\n", "first");
  TestRepo second;
  second.commit_file("a.txt", "a\n", "first");
  // The two histories are alike and could even share a commit hash, so this edit is what makes the
  // fingerprints differ.
  second.write("a.txt", "modified\n");
  testing::TempDir links;
  const fs::path link = links.path() / "repo";
  fs::create_directory_symlink(first.path(), link);
  FingerprintWatches watches(std::chrono::hours(1));
  auto before = watches.fingerprint(link.string());
  ASSERT_TRUE(before) << before.error();
  ASSERT_TRUE(watches.fingerprint(link.string()));
  EXPECT_EQ(watches.git_reads(), 1u);

  // Swapping the link touches nothing inside the first repository, so its watch stays quiet; only
  // comparing which repository the path reaches can reveal the change.
  fs::remove(link);
  fs::create_directory_symlink(second.path(), link);
  auto after = watches.fingerprint(link.string());
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(watches.git_reads(), 2u);
  EXPECT_EQ(*after, *repo_fingerprint_blocking(link.string()));
  EXPECT_NE(*after, *before);
}

TEST(FingerprintWatches, ReadsEveryTimeWithoutAWatchOrOnceTheRecheckIsDue) {
  // Another repository inside the working tree: a folder watch cannot follow it, so git reads every poll.
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  TestRepo inner;
  inner.commit_file("i.txt", "i\n", "inner");
  fs::create_directories(repo.path() / "vendor");
  // Moving just the .git folder is enough to make vendor a repository of its own. The recheck
  // below is an hour away, so the reads counted can only come from having no watch.
  fs::rename(inner.path() / ".git", repo.path() / "vendor/.git");
  FingerprintWatches watches(std::chrono::hours(1));
  for (int i = 1; i <= 3; i++) {
    ASSERT_TRUE(watches.fingerprint(repo.str()));
    EXPECT_EQ(watches.git_reads(), static_cast<std::size_t>(i));
  }

  // A plain repository whose recheck is always due: git reads every time, under the one watch while it
  // has seen nothing, and a change still gives git's own answer under a watch started afresh.
  TestRepo plain;
  plain.commit_file("a.txt", "a\n", "first");
  // With a recheck of zero any elapsed time is enough, so the kept fingerprint is never the
  // answer.
  FingerprintWatches always(std::chrono::milliseconds(0));
  for (int i = 1; i <= 3; i++) {
    auto same = always.fingerprint(plain.str());
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(*same, *repo_fingerprint_blocking(plain.str()));
  }
  EXPECT_EQ(always.git_reads(), 3u);
  // Three reads under one watch: a recheck that finds the watch quiet keeps it, and the direct
  // reads in between don't disturb it.
  EXPECT_EQ(always.watches_started(), 1u);
  plain.write("a.txt", "changed\n");
  auto changed = always.fingerprint(plain.str());
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, *repo_fingerprint_blocking(plain.str()));
  EXPECT_TRUE(changed->starts_with(plain.head() + "|main|")) << *changed;
  // The write used up the first watch, so the read after it had to start a second one.
  EXPECT_EQ(always.watches_started(), 2u);
}

}  // namespace
}  // namespace quarvel
