#include "git/commands/line_staging.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "git/commands/diffs.h"
#include "git/paths.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TestRepo;
namespace fs = std::filesystem;

const std::string kCafe = "caf\xc3\xa9.txt";
constexpr LineDirection kForward = LineDirection::forward;
constexpr LineDirection kReversed = LineDirection::reversed;

TEST(RebuildHunk, KeepsOnlyTheSelectedChanges) {
  const std::string hunk = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c";
  const std::string no_eol = "@@ -1 +1,3 @@\n a\n+b\n+c\n\\ No newline at end of file";
  struct Case {
    std::string hunk;
    std::set<std::uint64_t> lines;
    LineDirection direction;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {hunk, {3}, kForward, "@@ -1,3 +1,3 @@\n a\n b\n+B\n c\n"},
      {hunk, {2}, kForward, "@@ -1,3 +1,3 @@\n a\n-b\n c\n"},
      {hunk, {2}, kReversed, "@@ -1,3 +1,3 @@\n a\n-b\n B\n c\n"},
      {hunk, {3}, kReversed, "@@ -1,3 +1,3 @@\n a\n+B\n c\n"},
      {hunk, {2, 3, 3, 99}, kForward, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {hunk, {0, 1, 4}, kForward, std::nullopt},
      {hunk, {}, kReversed, std::nullopt},
      {hunk, {5, 6}, kForward, std::nullopt},
      // The marker follows the line before it.
      {no_eol, {2}, kForward, "@@ -1 +1,3 @@\n a\n+b\n"},
      {no_eol, {3}, kForward, "@@ -1 +1,3 @@\n a\n+c\n\\ No newline at end of file\n"},
      {no_eol, {4}, kForward, std::nullopt},
      // A line that ends the old side without a line feed and is kept while a line follows it:
      // removed as it was and added again with its line feed.
      {"@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+B\n\\ No newline at end of file",
       {4},
       kForward,
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n+B\n"
       "\\ No newline at end of file\n"},
      {"@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+B\n\\ No newline at end of file",
       {2},
       kReversed,
       "@@ -1,2 +1,2 @@\n a\n-b\n B\n\\ No newline at end of file\n"},
      // An empty line has a number of its own and is written as context.
      {"@@ -1,3 +1,3 @@\n a\n\n-b\n+B", {4}, kForward, "@@ -1,3 +1,3 @@\n a\n \n b\n+B\n"},
      // Carriage returns stay where they were.
      {"@@ -1,2 +1,2 @@\n-a\r\n+A\r\n b\r", {2}, kForward, "@@ -1,2 +1,2 @@\n a\r\n+A\r\n b\r\n"},
      // "++" and "--" after the sign are ordinary text of an added or removed line.
      {"@@ -1 +1 @@\n---x\n+++y", {2}, kForward, "@@ -1 +1 @@\n --x\n+++y\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rebuild_hunk(c.hunk, c.lines, c.direction), c.body) << c.hunk;
  }
}

enum class Op { stage, unstage, discard };

// Hunk `index` of the file's unstaged (or staged) diff as the view is given it; empty when there
// is no such hunk.
std::string shown_text(const TestRepo& repo, const std::string& path, std::uint64_t index,
                       DiffSide side) {
  auto diff = side == DiffSide::staged
                  ? run_git(repo.str(), patch_diff_args({"--cached", "--", path}))
                  : working_diff(repo.str(), path);
  if (!diff) return {};
  auto parsed = parse_hunks(diff->std_out);
  return index < parsed.hunks.size() ? parsed.hunks[index] : std::string();
}

Status run_op(Op op, const TestRepo& repo, const std::string& path, ShownHunk shown,
              const std::vector<std::uint64_t>& lines) {
  switch (op) {
    case Op::stage: return stage_hunk_lines_blocking(repo.str(), path, shown, lines);
    case Op::unstage: return unstage_hunk_lines_blocking(repo.str(), path, shown, lines);
    case Op::discard: return discard_hunk_lines_blocking(repo.str(), path, shown, lines);
  }
  return ok_status();
}

// The operation on hunk `hunk` as the view shows it right now.
Status run_op(Op op, const TestRepo& repo, const std::string& path, std::uint64_t hunk,
              const std::vector<std::uint64_t>& lines) {
  const std::string text =
      shown_text(repo, path, hunk, op == Op::unstage ? DiffSide::staged : DiffSide::working);
  return run_op(op, repo, path, ShownHunk{hunk, text}, lines);
}

std::optional<std::string> index_of(const TestRepo& repo, const std::string& path) {
  auto out = repo.try_git({"show", ":" + path});
  if (out.exit_code != 0) return std::nullopt;
  return out.out;
}

// One line operation on hunk 0 of a file: the committed file (none: untracked), what is staged on
// top of it (none: nothing), the working file, then the index and the working file byte for byte.
struct LineCase {
  std::string name;
  std::string path;
  std::optional<std::string> head;
  std::optional<std::string> staged;
  std::string work;
  Op op;
  std::vector<std::uint64_t> lines;
  std::optional<std::string> want_index;
  std::string want_work;
  bool blank_lines_empty = false;
};

void expect_line_cases(const std::vector<LineCase>& cases) {
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("base.txt", "base\n", "first");
    if (c.blank_lines_empty) repo.git({"config", "diff.suppressBlankEmpty", "true"});
    if (c.head) repo.commit_file(c.path, *c.head, "second");
    if (c.staged) {
      repo.write(c.path, *c.staged);
      repo.git({"add", "--", c.path});
    }
    repo.write(c.path, c.work);

    auto result = run_op(c.op, repo, c.path, 0, c.lines);
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(index_of(repo, c.path), c.want_index) << c.name;
    EXPECT_EQ(repo.read(c.path), c.want_work) << c.name;
  }
}

TEST(LineStaging, LeavesIndexAndWorkingFileExactlyAsSelected) {
  using Case = LineCase;
  const std::string abc = "a\nb\nc\n";
  const std::string aBc = "a\nB\nc\n";
  const std::string crlf = "a\r\nb\r\nc\r\n";
  const std::string crlf_changed = "a\r\nB\r\nc\r\n";
  const std::vector<Case> cases = {
      {"stage an added line only", "a.txt", abc, {}, aBc, Op::stage, {3}, "a\nb\nB\nc\n", aBc},
      {"stage a removed line only", "a.txt", abc, {}, aBc, Op::stage, {2}, "a\nc\n", aBc},
      {"discard a removed line only", "a.txt", abc, {}, aBc, Op::discard, {2}, abc, "a\nb\nB\nc\n"},
      {"discard an added line only", "a.txt", abc, {}, aBc, Op::discard, {3}, abc, "a\nc\n"},
      {"stage both", "a.txt", abc, {}, aBc, Op::stage, {2, 3}, aBc, aBc},
      {"no newline: stage the line before the marker",
       "a.txt",
       "a\nb\n",
       {},
       "a\nb\nc\nd",
       Op::stage,
       {4},
       "a\nb\nd",
       "a\nb\nc\nd"},
      {"no newline: stage without the marked line",
       "a.txt",
       "a\nb\n",
       {},
       "a\nb\nc\nd",
       Op::stage,
       {3},
       "a\nb\nc\n",
       "a\nb\nc\nd"},
      {"no newline: discard the marked line",
       "a.txt",
       "a\nb\n",
       {},
       "a\nb\nc\nd",
       Op::discard,
       {4},
       "a\nb\n",
       "a\nb\nc\n"},
      {"crlf: stage an added line",
       "a.txt",
       crlf,
       {},
       crlf_changed,
       Op::stage,
       {3},
       "a\r\nb\r\nB\r\nc\r\n",
       crlf_changed},
      {"crlf: discard a removed line",
       "a.txt",
       crlf,
       {},
       crlf_changed,
       Op::discard,
       {2},
       crlf,
       "a\r\nb\r\nB\r\nc\r\n"},
      {"unstage an added line of a fully staged file",
       "a.txt",
       abc,
       aBc,
       aBc,
       Op::unstage,
       {3},
       "a\nc\n",
       aBc},
      {"unstage a removed line of a fully staged file",
       "a.txt",
       abc,
       aBc,
       aBc,
       Op::unstage,
       {2},
       "a\nb\nB\nc\n",
       aBc},
      {"stage one line of an untracked file",
       "new.txt",
       {},
       {},
       "x\ny\n",
       Op::stage,
       {2},
       "y\n",
       "x\ny\n"},
      {"discard one line of an untracked file",
       "new.txt",
       {},
       {},
       "x\ny\nz\n",
       Op::discard,
       {2},
       std::nullopt,
       "x\nz\n"},
      {"discard one line of an untracked accented file",
       kCafe,
       {},
       {},
       "x\ny\n",
       Op::discard,
       {1},
       std::nullopt,
       "y\n"},
      {"unstage one line of a newly added file",
       "new.txt",
       {},
       "x\ny\nz\n",
       "x\ny\nz\n",
       Op::unstage,
       {2},
       "x\nz\n",
       "x\ny\nz\n"},
      {"an empty line counts",
       "a.txt",
       "a\n\nb\n",
       {},
       "a\n\nB\n",
       Op::stage,
       {4},
       "a\n\nb\nB\n",
       "a\n\nB\n",
       true},
      {"a name with a space", "my file.txt", abc, {}, aBc, Op::stage, {3}, "a\nb\nB\nc\n", aBc},
      {"a name with an accent", kCafe, abc, {}, aBc, Op::discard, {3}, abc, "a\nc\n"},
      // Without a line feed at the end of one side or both, a line that ends up followed by
      // another gets its line feed, and the last line keeps the line end it had.
      //   " a" 1, "-b" 2, "\" 3, "+B" 4, "\" 5
      {"no newline on both sides: stage the added line",
       "a.txt",
       "a\nb",
       {},
       "a\nB",
       Op::stage,
       {4},
       "a\nb\nB",
       "a\nB"},
      {"no newline on both sides: stage the removed line",
       "a.txt",
       "a\nb",
       {},
       "a\nB",
       Op::stage,
       {2},
       "a\n",
       "a\nB"},
      {"no newline on both sides: stage both",
       "a.txt",
       "a\nb",
       {},
       "a\nB",
       Op::stage,
       {2, 4},
       "a\nB",
       "a\nB"},
      {"no newline on both sides: discard the removed line",
       "a.txt",
       "a\nb",
       {},
       "a\nB",
       Op::discard,
       {2},
       "a\nb",
       "a\nb\nB"},
      {"no newline on both sides: discard the added line",
       "a.txt",
       "a\nb",
       {},
       "a\nB",
       Op::discard,
       {4},
       "a\nb",
       "a\n"},
      {"no newline on both sides: unstage the added line",
       "a.txt",
       "a\nb",
       "a\nB",
       "a\nB",
       Op::unstage,
       {4},
       "a\n",
       "a\nB"},
      {"no newline on both sides: unstage the removed line",
       "a.txt",
       "a\nb",
       "a\nB",
       "a\nB",
       Op::unstage,
       {2},
       "a\nb\nB",
       "a\nB"},
      //   " a" 1, "-b" 2, "\" 3, "+B" 4
      {"no newline on the old side: stage the added line",
       "a.txt",
       "a\nb",
       {},
       "a\nB\n",
       Op::stage,
       {4},
       "a\nb\nB\n",
       "a\nB\n"},
      {"no newline on the old side: discard the removed line",
       "a.txt",
       "a\nb",
       {},
       "a\nB\n",
       Op::discard,
       {2},
       "a\nb",
       "a\nb\nB\n"},
      {"no newline on the old side: unstage the added line",
       "a.txt",
       "a\nb",
       "a\nB\n",
       "a\nB\n",
       Op::unstage,
       {4},
       "a\n",
       "a\nB\n"},
      {"no newline on the old side: unstage the removed line",
       "a.txt",
       "a\nb",
       "a\nB\n",
       "a\nB\n",
       Op::unstage,
       {2},
       "a\nb\nB\n",
       "a\nB\n"},
      //   " a" 1, "-b" 2, "+B" 3, "\" 4
      {"no newline on the new side: stage the added line",
       "a.txt",
       "a\nb\n",
       {},
       "a\nB",
       Op::stage,
       {3},
       "a\nb\nB",
       "a\nB"},
      {"no newline on the new side: stage the removed line",
       "a.txt",
       "a\nb\n",
       {},
       "a\nB",
       Op::stage,
       {2},
       "a\n",
       "a\nB"},
      {"no newline on the new side: discard the removed line",
       "a.txt",
       "a\nb\n",
       {},
       "a\nB",
       Op::discard,
       {2},
       "a\nb\n",
       "a\nb\nB"},
      {"no newline on the new side: discard the added line",
       "a.txt",
       "a\nb\n",
       {},
       "a\nB",
       Op::discard,
       {3},
       "a\nb\n",
       "a\n"},
      {"no newline on the new side: unstage the removed line",
       "a.txt",
       "a\nb\n",
       "a\nB",
       "a\nB",
       Op::unstage,
       {2},
       "a\nb\nB",
       "a\nB"},
      //   " a" 1, "-b" 2, "\" 3, "+b" 4, "+c" 5 (and "\" 6 when c has no line feed either)
      {"a line appended after no newline: stage it",
       "a.txt",
       "a\nb",
       {},
       "a\nb\nc\n",
       Op::stage,
       {5},
       "a\nb\nc\n",
       "a\nb\nc\n"},
      {"a line appended after no newline: stage the new line end only",
       "a.txt",
       "a\nb",
       {},
       "a\nb\nc\n",
       Op::stage,
       {2, 4},
       "a\nb\n",
       "a\nb\nc\n"},
      {"a line appended after no newline: discard it",
       "a.txt",
       "a\nb",
       {},
       "a\nb\nc\n",
       Op::discard,
       {5},
       "a\nb",
       "a\nb\n"},
      {"a line appended after no newline: unstage it",
       "a.txt",
       "a\nb",
       "a\nb\nc\n",
       "a\nb\nc\n",
       Op::unstage,
       {5},
       "a\nb\n",
       "a\nb\nc\n"},
      {"a line without newline appended after no newline: stage it",
       "a.txt",
       "a\nb",
       {},
       "a\nb\nc",
       Op::stage,
       {5},
       "a\nb\nc",
       "a\nb\nc"},
      {"a line without newline appended after no newline: discard it",
       "a.txt",
       "a\nb",
       {},
       "a\nb\nc",
       Op::discard,
       {5},
       "a\nb",
       "a\nb\n"},
      {"crlf without newline: the kept line gets the file's line end",
       "a.txt",
       "a\r\nb",
       {},
       "a\r\nB",
       Op::stage,
       {4},
       "a\r\nb\r\nB",
       "a\r\nB"},
      {"crlf whose last line has its carriage return but no line feed: no second one",
       "a.txt",
       "a\r\nb\r",
       {},
       "a\r\nb\r\nc\r\n",
       Op::stage,
       {5},
       "a\r\nb\r\nc\r\n",
       "a\r\nb\r\nc\r\n"},
  };
  expect_line_cases(cases);
}

// A line that ends one side without a line feed and is followed by more on the other is shown as
// removed and added again, each half at the end of its own run of the change. Picking the other
// lines of that change keeps the line where it is in the file, before what follows it.
TEST(LineStaging, TheLastLineOfASideWithoutALineFeedKeepsItsPlace) {
  // Committed a, b, c without a line feed; the work tree a, B, c, d without one:
  //   " a" 1, "-b" 2, "-c" 3, "\" 4, "+B" 5, "+c" 6, "+d" 7, "\" 8
  const std::string old_short = "a\nb\nc";
  const std::string new_long = "a\nB\nc\nd";
  // Committed a, b, c, d with one; the work tree a, B, c without one:
  //   " a" 1, "-b" 2, "-c" 3, "-d" 4, "+B" 5, "+c" 6, "\" 7
  const std::string old_long = "a\nb\nc\nd\n";
  const std::string new_short = "a\nB\nc";
  // Committed a, b, c without a line feed; the work tree a, B, c with one:
  //   " a" 1, "-b" 2, "-c" 3, "\" 4, "+B" 5, "+c" 6
  const std::string new_ended = "a\nB\nc\n";
  const std::vector<LineCase> cases = {
      {"stage b to B, old side short",
       "a.txt",
       old_short,
       {},
       new_long,
       Op::stage,
       {2, 5},
       "a\nB\nc",
       new_long},
      {"stage the added line after it",
       "a.txt",
       old_short,
       {},
       new_long,
       Op::stage,
       {7},
       "a\nb\nc\nd",
       new_long},
      {"stage its new line end alone",
       "a.txt",
       old_short,
       {},
       new_long,
       Op::stage,
       {3, 6},
       "a\nb\nc\n",
       new_long},
      {"stage every line",
       "a.txt",
       old_short,
       {},
       new_long,
       Op::stage,
       {2, 3, 5, 6, 7},
       new_long,
       new_long},
      {"discard B back to b",
       "a.txt",
       old_short,
       {},
       new_long,
       Op::discard,
       {2, 5},
       old_short,
       "a\nb\nc\nd"},
      {"discard the added line after it",
       "a.txt",
       old_short,
       {},
       new_long,
       Op::discard,
       {7},
       old_short,
       "a\nB\nc\n"},
      {"unstage B back to b",
       "a.txt",
       old_short,
       new_long,
       new_long,
       Op::unstage,
       {2, 5},
       "a\nb\nc\nd",
       new_long},
      {"unstage the added line after it",
       "a.txt",
       old_short,
       new_long,
       new_long,
       Op::unstage,
       {7},
       "a\nB\nc\n",
       new_long},
      {"stage b to B, new side short",
       "a.txt",
       old_long,
       {},
       new_short,
       Op::stage,
       {2, 5},
       "a\nB\nc\nd\n",
       new_short},
      {"stage the removal after it",
       "a.txt",
       old_long,
       {},
       new_short,
       Op::stage,
       {4},
       "a\nb\nc\n",
       new_short},
      {"discard B back to b, new side short",
       "a.txt",
       old_long,
       {},
       new_short,
       Op::discard,
       {2, 5},
       old_long,
       "a\nb\nc"},
      {"discard the removal after it",
       "a.txt",
       old_long,
       {},
       new_short,
       Op::discard,
       {4},
       old_long,
       "a\nB\nc\nd\n"},
      {"unstage B back to b, new side short",
       "a.txt",
       old_long,
       new_short,
       new_short,
       Op::unstage,
       {2, 5},
       "a\nb\nc",
       new_short},
      {"stage b to B, the line end added last",
       "a.txt",
       old_short,
       {},
       new_ended,
       Op::stage,
       {2, 5},
       "a\nB\nc",
       new_ended},
      {"discard B back to b, the line end added last",
       "a.txt",
       old_short,
       {},
       new_ended,
       Op::discard,
       {2, 5},
       old_short,
       "a\nb\nc\n"},
      // Of another text, the last line is no half of the same one: git's order stands.
      {"stage b to B, another last line",
       "a.txt",
       old_short,
       {},
       "a\nB\nC\nd",
       Op::stage,
       {2, 5},
       "a\nc\nB\n",
       "a\nB\nC\nd"},
      {"crlf: stage b to B, old side short",
       "a.txt",
       "a\r\nb\r\nc",
       {},
       "a\r\nB\r\nc\r\nd",
       Op::stage,
       {2, 5},
       "a\r\nB\r\nc",
       "a\r\nB\r\nc\r\nd"},
      {"crlf: stage the added line after it",
       "a.txt",
       "a\r\nb\r\nc",
       {},
       "a\r\nB\r\nc\r\nd",
       Op::stage,
       {7},
       "a\r\nb\r\nc\r\nd",
       "a\r\nB\r\nc\r\nd"},
  };
  expect_line_cases(cases);
}

// A file deleted in the working tree (or, for unstage, removed with git rm): its diff deletes the
// file, so staging some of its removed lines is a change of the file, as for a new file.
TEST(LineStaging, SomeLinesOfADeletedFile) {
  struct Case {
    std::string name;
    std::string head;
    bool removed_from_index;
    Op op;
    std::vector<std::uint64_t> lines;
    std::optional<std::string> want_index;
    std::optional<std::string> want_work;
  };
  const std::string xyz = "x\ny\nz\n";
  const Case cases[] = {
      {"stage one removed line", xyz, false, Op::stage, {2}, "x\nz\n", std::nullopt},
      {"stage every removed line", xyz, false, Op::stage, {1, 2, 3}, std::nullopt, std::nullopt},
      {"stage a removed line before one without newline",
       "x\ny",
       false,
       Op::stage,
       {1},
       "y",
       std::nullopt},
      {"discard one removed line", xyz, false, Op::discard, {2}, xyz, "y\n"},
      {"unstage one removed line", xyz, true, Op::unstage, {2}, "y\n", std::nullopt},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("base.txt", "base\n", "first");
    repo.commit_file("gone.txt", c.head, "second");
    if (c.removed_from_index) {
      repo.git({"rm", "-q", "gone.txt"});
    } else {
      fs::remove(repo.path() / "gone.txt");
    }

    auto result = run_op(c.op, repo, "gone.txt", 0, c.lines);
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(index_of(repo, "gone.txt"), c.want_index) << c.name;
    const bool exists = fs::exists(repo.path() / "gone.txt");
    EXPECT_EQ(exists, c.want_work.has_value()) << c.name;
    if (exists && c.want_work) {
      EXPECT_EQ(repo.read("gone.txt"), *c.want_work) << c.name;
    }
  }
}

TEST(LineStaging, TheUsersDiffSettingsChangeNothing) {
  // Each of these, set in the repository's own config (with the attributes that pick a diff
  // driver), used to change the patch the engine reads and hands back to git apply, or to make
  // reading it fail.
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string attributes;
  };
  const std::string by_driver = "*.txt diff=conv\n";
  const Case cases[] = {
      {{{"color.ui", "always"}}, ""},
      {{{"color.diff", "always"}}, ""},
      {{{"diff.noprefix", "true"}}, ""},
      {{{"diff.mnemonicPrefix", "true"}}, ""},
      {{{"diff.external", "false"}}, ""},
      {{{"diff.relative", "true"}}, ""},
      // A text conversion puts lines that are not in the file into the patch; a failing one (or
      // an external tool of the driver) made every read of the diff fail.
      {{{"diff.conv.textconv", "sed s/^/converted:/"}}, by_driver},
      {{{"diff.conv.textconv", "false"}}, by_driver},
      {{{"diff.conv.command", "false"}}, by_driver},
      // Hunks without context lines do not apply.
      {{{"diff.context", "0"}}, ""},
  };
  for (const auto& c : cases) {
    std::string label = c.attributes;
    for (const auto& [name, value] : c.settings) label += " " + name + "=" + value;
    TestRepo repo;
    if (!c.attributes.empty()) repo.commit_file(".gitattributes", c.attributes, "attributes");
    repo.commit_file("a.txt", "a\nb\nc\n", "first");
    for (const auto& [name, value] : c.settings) repo.git({"config", name, value});
    repo.write("a.txt", "a\nB\nc\n");
    repo.write("new.txt", "x\ny\nz\n");
    repo.git({"add", "new.txt"});
    repo.write("loose.txt", "x\ny\n");

    auto hunks = file_hunks_blocking(repo.str(), "a.txt");
    ASSERT_TRUE(hunks) << label << ": " << hunks.error();
    EXPECT_EQ(hunks->hunks, std::vector<std::string>{"@@ -1,3 +1,3 @@\n a\n-b\n+B\n c"}) << label;
    auto shown = file_diff_blocking(repo.str(), "a.txt", DiffSide::working);
    ASSERT_TRUE(shown) << label << ": " << shown.error();
    EXPECT_NE(shown->find("--- a/a.txt\n+++ b/a.txt\n"), std::string::npos) << label << *shown;

    auto staged = run_op(Op::stage, repo, "a.txt", 0, {3});
    ASSERT_TRUE(staged) << label << ": " << staged.error();
    EXPECT_EQ(index_of(repo, "a.txt"), "a\nb\nB\nc\n") << label;
    auto unstaged = run_op(Op::unstage, repo, "new.txt", 0, {2});
    ASSERT_TRUE(unstaged) << label << ": " << unstaged.error();
    EXPECT_EQ(index_of(repo, "new.txt"), "x\nz\n") << label;
    const std::string loose = shown_text(repo, "loose.txt", 0, DiffSide::working);
    auto whole = stage_hunk_blocking(repo.str(), "loose.txt", ShownHunk{0, loose});
    ASSERT_TRUE(whole) << label << ": " << whole.error();
    EXPECT_EQ(index_of(repo, "loose.txt"), "x\ny\n") << label;
    // Left to discard: the removal of b (the index holds a, b, B, c).
    auto discarded = run_op(Op::discard, repo, "a.txt", 0, {2});
    ASSERT_TRUE(discarded) << label << ": " << discarded.error();
    EXPECT_EQ(repo.read("a.txt"), "a\nb\nB\nc\n") << label;
  }
}

TEST(ModificationHeader, TurnsANewFilesHeaderIntoAChange) {
  EXPECT_EQ(as_modification_header("diff --git a/n.txt b/n.txt\nnew file mode 100644\n"
                                   "index 0000000..1b2c3d4\n--- /dev/null\n+++ b/n.txt"),
            "diff --git a/n.txt b/n.txt\n--- a/n.txt\n+++ b/n.txt");
  EXPECT_EQ(as_modification_header("diff --git \"a/caf\\303\\251\" \"b/caf\\303\\251\"\n"
                                   "new file mode 100644\n--- /dev/null\n+++ \"b/caf\\303\\251\""),
            "diff --git \"a/caf\\303\\251\" \"b/caf\\303\\251\"\n--- \"a/caf\\303\\251\"\n"
            "+++ \"b/caf\\303\\251\"");
  EXPECT_EQ(as_modification_header("diff --git a/d.txt b/d.txt\ndeleted file mode 100644\n"
                                   "index 1b2c3d4..0000000\n--- a/d.txt\n+++ /dev/null"),
            "diff --git a/d.txt b/d.txt\n--- a/d.txt\n+++ b/d.txt");
  const std::string changed = "diff --git a/a b/a\nindex 1..2 100644\n--- a/a\n+++ b/a";
  EXPECT_EQ(as_modification_header(changed), changed);
}

TEST(LineStaging, RefusalsChangeNothing) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\nb\nc\n", "first");
  repo.write("a.txt", "a\nB\nc\n");
  struct Case {
    Op op;
    std::uint64_t hunk;
    std::vector<std::uint64_t> lines;
    std::string path;
    std::string error;
  };
  const std::string select = "select at least one line to stage or discard.";
  const std::string stale =
      "that change isn't there anymore, the file may have changed. refresh and try again.";
  const Case cases[] = {
      {Op::stage, 0, {}, "a.txt", select},
      {Op::discard, 0, {0, 1, 4}, "a.txt", select},
      {Op::stage, 0, {40}, "a.txt", select},
      {Op::stage, 1, {3}, "a.txt", stale},
      {Op::discard, 7, {3}, "a.txt", stale},
      {Op::unstage, 0, {3}, "a.txt", stale},  // nothing is staged
      {Op::stage, 0, {3}, "../a.txt", std::string(kPathOutsideText)},
      {Op::discard, 0, {3}, "/etc/hostname", std::string(kPathOutsideText)},
  };
  for (const auto& c : cases) {
    auto result = run_op(c.op, repo, c.path, c.hunk, c.lines);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(index_of(repo, "a.txt"), "a\nb\nc\n");
  EXPECT_EQ(repo.read("a.txt"), "a\nB\nc\n");
}

// The view showed one state of the file; the file changed outside before the lines were applied.
// Whatever the change, lines picked from the shown hunk are never applied to another one.
TEST(LineStaging, LinesOfAHunkThatChangedSinceItWasShownAreNotApplied) {
  struct Case {
    std::string name;
    Op op;
    std::string work_shown;  // the working file when the view read the hunks
    std::string work_now;    // and when the lines are applied
    bool staged_shown;       // for unstaging: the shown file was staged, then work_now is
    std::uint64_t hunk;
    std::vector<std::uint64_t> lines;
    std::string error;
  };
  const std::string changed(kShownLinesChangedText);
  const std::string stale(kStaleHunkText);
  // Committed: a, b, c, then 20 lines, then y, z: two hunks when both ends change.
  std::string middle;
  for (int i = 0; i < 20; ++i) middle += "m" + std::to_string(i) + "\n";
  const std::string head = "a\nb\nc\n" + middle + "y\nz\n";
  const std::string delta = "a\nb\nc\n" + middle + "y\nz\ndelta\n";
  const Case cases[] = {
      // The shown "+delta" became "+other": discarding line 4 would drop a line never seen.
      {"discard an added line rewritten outside",
       Op::discard,
       delta,
       "a\nb\nc\n" + middle + "y\nz\nother\n",
       false,
       0,
       {4},
       changed},
      {"stage an added line rewritten outside",
       Op::stage,
       delta,
       "a\nb\nc\n" + middle + "y\nz\nother\n",
       false,
       0,
       {4},
       changed},
      // A change above it: the shown hunk is now the second one, and hunk 0 is another.
      {"stage after a hunk appeared before it",
       Op::stage,
       delta,
       "A\nb\nc\n" + middle + "y\nz\ndelta\n",
       false,
       0,
       {4},
       changed},
      // Its line taken away outside: there is no hunk left at all.
      {"discard a line already gone", Op::discard, delta, head, false, 0, {4}, stale},
      // The index changed outside after the staged hunk was shown.
      {"unstage after the index changed",
       Op::unstage,
       delta,
       "a\nb\nc\n" + middle + "y\nz\nother\n",
       true,
       0,
       {4},
       changed},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("a.txt", head, "first");
    repo.write("a.txt", c.work_shown);
    if (c.staged_shown) repo.git({"add", "a.txt"});
    const DiffSide side = c.op == Op::unstage ? DiffSide::staged : DiffSide::working;
    const std::string shown = shown_text(repo, "a.txt", c.hunk, side);
    ASSERT_FALSE(shown.empty()) << c.name;
    repo.write("a.txt", c.work_now);
    if (c.staged_shown) repo.git({"add", "a.txt"});
    const auto index_before = index_of(repo, "a.txt");

    auto result = run_op(c.op, repo, "a.txt", ShownHunk{c.hunk, shown}, c.lines);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(index_of(repo, "a.txt"), index_before) << c.name;
    EXPECT_EQ(repo.read("a.txt"), c.work_now) << c.name;
  }
}

// The shown text is compared as the view reads it: without the carriage returns of a CRLF file.
TEST(LineStaging, TheShownTextOfACrlfFileIsItsDisplayedForm) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\r\nb\r\nc\r\n", "first");
  repo.write("a.txt", "a\r\nB\r\nc\r\n");
  auto hunks = file_hunks_blocking(repo.str(), "a.txt");
  ASSERT_TRUE(hunks) << hunks.error();
  ASSERT_EQ(hunks->hunks.size(), 1u);
  auto with_cr = stage_hunk_lines_blocking(
      repo.str(), "a.txt", ShownHunk{0, "@@ -1,3 +1,3 @@\n a\r\n-b\r\n+B\r\n c\r"}, {3});
  ASSERT_FALSE(with_cr);
  EXPECT_EQ(with_cr.error(), kShownLinesChangedText);
  auto result = stage_hunk_lines_blocking(repo.str(), "a.txt", ShownHunk{0, hunks->hunks[0]}, {3});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(index_of(repo, "a.txt"), "a\r\nb\r\nB\r\nc\r\n");
}

TEST(LineStaging, APatchGitRefusesIsItsErrorText) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\nb\n", "first");
  repo.git({"config", "apply.whitespace", "error"});
  repo.write("a.txt", "a\nb \n");
  auto result = run_op(Op::stage, repo, "a.txt", 0, {3});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("whitespace"), std::string::npos) << result.error();
  EXPECT_EQ(index_of(repo, "a.txt"), "a\nb\n");
}

}  // namespace
}  // namespace quarvel
