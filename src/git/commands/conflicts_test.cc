/*
 * Runs the conflict queries against repositories with a merge left stopped, after checking the
 * line and text rules on literal strings. The list of unmerged paths comes from the index and the
 * marker answer from the file on disk, so the two can differ: a rewritten file has no markers but
 * stays listed until it is staged. ConflictedRepo supplies the stopped merge where one conflicted
 * file is enough.
 */
#include "git/commands/conflicts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "git/commands/working_tree.h"
#include "support/git_fixture.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::TempDir;
using testing::TestRepo;

// Only the opening and closing markers may carry a label: "<<<<<<< " has its space at index 7 and
// counts, while "======= " fails because the middle marker is matched by equality alone.
TEST(ConflictMarkers, LinesAreMarkersOnlyInTheirExactForms) {
  struct Case {
    const char* line;
    bool marker;
  };
  const Case cases[] = {
      {"<<<<<<<", true},
      {"<<<<<<< HEAD", true},
      {"<<<<<<< ", true},
      {"=======", true},
      {">>>>>>>", true},
      {">>>>>>> feature/login", true},
      {"======= ", false},
      {"======= text", false},
      {"<<<<<<<<", false},
      {"<<<<<<<\tHEAD", false},
      {">>>>>>>>", false},
      {"|||||||", false},
      {"||||||| base", false},
      {" =======", false},
      {"\t<<<<<<< HEAD", false},
      {"<<<<<<", false},
      {"", false},
      {"=======\r", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_conflict_marker_line(c.line), c.marker) << '"' << c.line << '"';
  }
}

TEST(ConflictMarkers, TextsSplitIntoLinesLikeGitOutput) {
  EXPECT_TRUE(text_has_conflict_markers("a\r\n=======\r\nb\r\n"));  // CR LF belongs to the line end
  EXPECT_TRUE(text_has_conflict_markers("a\n>>>>>>> theirs"));      // a last line without LF
  EXPECT_FALSE(text_has_conflict_markers(""));
  EXPECT_FALSE(text_has_conflict_markers("a =======\n  <<<<<<< x\n"));
}

// A merge of two branches that both changed notes.txt, stopped on the conflict.
struct ConflictedRepo {
  ConflictedRepo() {
    repo.commit_file("notes.txt", "base\n", "base");
    // The branch must leave main before main gets its own change: both sides then replace the line
    // "base", so the merge can neither fast-forward nor resolve itself.
    repo.git({"checkout", "-q", "-b", "other"});
    repo.commit_file("notes.txt", "theirs\n", "theirs");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("notes.txt", "ours\n", "ours");
    // EXPECT, because gtest's ASSERT macros return and can't be used in a constructor; a test goes
    // on after a failure here.
    EXPECT_NE(repo.try_git({"merge", "-q", "other"}).exit_code, 0);
  }
  TestRepo repo;
};

TEST(ConflictedFiles, ListsUnmergedPathsAsTheyAre) {
  TestRepo clean;
  clean.commit_file("a.txt", "a\n", "first");
  EXPECT_EQ(conflicted_files_blocking(clean.str()).value(), std::vector<std::string>{});

  TestRepo repo;
  repo.commit_file("plain.txt", "base\n", "base");
  repo.commit_file("caf\xc3\xa9 menu.txt", "base\n", "base 2");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit_file("plain.txt", "theirs\n", "theirs");
  repo.commit_file("caf\xc3\xa9 menu.txt", "theirs\n", "theirs 2");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("plain.txt", "ours\n", "ours");
  repo.commit_file("caf\xc3\xa9 menu.txt", "ours\n", "ours 2");
  EXPECT_NE(repo.try_git({"merge", "-q", "other"}).exit_code, 0);
  // Never the quoted form ("\"caf\\303\\251 menu.txt\""): the page hands these names back to
  // the marker check and to staging, which would miss the file.
  const std::vector<std::string> expected = {"caf\xc3\xa9 menu.txt", "plain.txt"};
  // The order is part of the comparison: git walks the index in byte order, so the name starting
  // with "c" precedes "plain.txt" though it was committed later.
  EXPECT_EQ(conflicted_files_blocking(repo.str()).value(), expected);
  EXPECT_TRUE(has_conflict_markers_blocking(repo.str(), expected[0]).value());
  repo.write(expected[0], "resolved\n");
  EXPECT_FALSE(has_conflict_markers_blocking(repo.str(), expected[0]).value());
  // Rewriting the file left the index's unmerged entries in place; staging replaces them with a
  // single one, which takes the path off the list.
  ASSERT_TRUE(stage_file_blocking(repo.str(), expected[0]));
  EXPECT_EQ(conflicted_files_blocking(repo.str()).value(), std::vector<std::string>{"plain.txt"});
}

TEST(ConflictedFiles, ASubfolderWithRelativeDiffsStillSeesEveryUnmergedPath) {
  ConflictedRepo r;
  // This setting makes "git diff" in a subfolder show only that folder's paths; notes.txt, one
  // level up, must be listed all the same.
  r.repo.git({"config", "diff.relative", "true"});
  const auto sub = r.repo.path() / "sub";
  std::filesystem::create_directories(sub);
  EXPECT_EQ(conflicted_files_blocking(sub.string()).value(), std::vector<std::string>{"notes.txt"});
}

TEST(ConflictedFiles, RejectsWithGitsErrorOutsideARepository) {
  // git searches the parent folders too, so the test needs a temporary folder that is not itself
  // inside a repository.
  TempDir plain;
  auto files = conflicted_files_blocking(plain.str());
  ASSERT_FALSE(files);
  EXPECT_NE(to_lower_ascii(files.error()).find("not a git repository"), std::string::npos)
      << files.error();
}

TEST(HasConflictMarkers, ReadsTheFileOfTheWorkingTree) {
  ConflictedRepo c;
  const auto& repo = c.repo;
  EXPECT_TRUE(has_conflict_markers_blocking(repo.str(), "notes.txt").value());

  repo.write("resolved.txt", "ours and theirs\n");
  repo.write("crlf.txt", "a\r\n=======\r\nb\r\n");
  repo.write("empty.txt", "");
  // The lone byte e9 makes the whole text invalid UTF-8, so the answer is false although the
  // second line is a marker.
  repo.write("latin1.txt", "caf\xe9\n<<<<<<< HEAD\n");
  repo.write("folder/inner.txt", "=======\n");
  const std::pair<const char*, bool> cases[] = {
      {"resolved.txt", false},    {"crlf.txt", true},     {"empty.txt", false},
      {"latin1.txt", false},      {"missing.txt", false}, {"folder", false},
      {"folder/inner.txt", true},
  };
  for (const auto& [path, expected] : cases) {
    auto answer = has_conflict_markers_blocking(repo.str(), path);
    ASSERT_TRUE(answer) << path << ": " << answer.error();
    EXPECT_EQ(*answer, expected) << path;
  }
}

// Only a regular file is read, and only up to a bound: a FIFO at a conflicted path answers at once.
TEST(HasConflictMarkers, ReadsOnlyARegularFileOfBoundedSize) {
  ConflictedRepo c;
  const auto& repo = c.repo;
  ASSERT_EQ(::mkfifo((repo.path() / "pipe.txt").c_str(), 0600), 0);
  auto answer = std::async(std::launch::async,
                           [&] { return has_conflict_markers_blocking(repo.str(), "pipe.txt"); });
  // Opening a FIFO to read can block until a writer comes, and a future from std::async waits for
  // its thread when destroyed, so failing alone would hang too. Opening the write end first
  // releases a stuck reader, and closing it ends its input.
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ::close(::open((repo.path() / "pipe.txt").c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "checking a FIFO hung";
  }
  auto fifo = answer.get();
  ASSERT_TRUE(fifo) << fifo.error();
  EXPECT_FALSE(*fifo);

  repo.write("huge.txt", "<<<<<<< HEAD\n");
  // Growing the file fills it with NUL bytes to 257 MiB, one over the bound of 256; the marker in
  // its first line must not lead to an answer from a partial read.
  std::filesystem::resize_file(repo.path() / "huge.txt", 257u * 1024 * 1024);
  auto huge = has_conflict_markers_blocking(repo.str(), "huge.txt");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "that file is too large to check for conflict markers.");
}

TEST(HasConflictMarkers, ReadsPathsFromTheTopLevelWhenASubfolderIsOpened) {
  ConflictedRepo c;
  // Writing this file creates the folder; sub/notes.txt does not exist, so a true answer shows the
  // path was taken from the top level.
  c.repo.write("sub/keep.txt", "x\n");
  EXPECT_TRUE(has_conflict_markers_blocking((c.repo.path() / "sub").string(), "notes.txt").value());
}

TEST(HasConflictMarkers, RefusesPathsOutsideTheWorkingTree) {
  ConflictedRepo c;
  TempDir outside;
  testing::write_file(outside.path() / "markers.txt", "=======\n");
  const std::string absolute = (outside.path() / "markers.txt").string();
  for (const std::string& path :
       {absolute, std::string("../markers.txt"), std::string(".git/config")}) {
    auto answer = has_conflict_markers_blocking(c.repo.str(), path);
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(), "that path is outside the repository's working tree.");
  }
  // A linked folder that leads out of the working tree is refused; a linked file is not followed.
  std::filesystem::create_directory_symlink(outside.path(), c.repo.path() / "linked");
  EXPECT_FALSE(has_conflict_markers_blocking(c.repo.str(), "linked/markers.txt"));
  std::filesystem::create_symlink(outside.path() / "markers.txt", c.repo.path() / "link.txt");
  // The link itself lies inside the working tree, so this is an answer of false and not an error,
  // even though its target holds a marker line.
  EXPECT_FALSE(has_conflict_markers_blocking(c.repo.str(), "link.txt").value());
}

}  // namespace
}  // namespace quarvel
