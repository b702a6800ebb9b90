#include "git/commands/diffs.h"

#include <gtest/gtest.h>

#include "git/commands/line_staging.h"
#include "git/commands/working_tree.h"
#include "git/paths.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TempDir;
using testing::TestRepo;

const std::string kCafe = "caf\xc3\xa9.txt";

std::string index_of(const TestRepo& repo, const std::string& path) {
  return repo.git({"show", ":" + path});
}

// Hunk `index` of the file's hunks as the view is given them; empty when there is none.
std::string shown_hunk(const TestRepo& repo, const std::string& path, std::uint64_t index) {
  auto hunks = file_hunks_blocking(repo.str(), path);
  if (!hunks || index >= hunks->hunks.size()) return {};
  return hunks->hunks[index];
}

// The whole-hunk actions on hunk `index` as the view shows it right now.
Status stage_shown(const TestRepo& repo, const std::string& path, std::uint64_t index) {
  const std::string text = shown_hunk(repo, path, index);
  return stage_hunk_blocking(repo.str(), path, ShownHunk{index, text});
}
Status discard_shown(const TestRepo& repo, const std::string& path, std::uint64_t index) {
  const std::string text = shown_hunk(repo, path, index);
  return discard_hunk_blocking(repo.str(), path, ShownHunk{index, text});
}

TEST(ParseHunks, SplitsHeaderAndHunks) {
  struct Case {
    std::string diff;
    LineEnds ends;
    std::string header;
    std::vector<std::string> hunks;
    bool several_files = false;
  };
  const Case cases[] = {
      {"diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-a\n+b\n@@ -9 +9 @@ f()\n x\n",
       LineEnds::strip,
       "diff --git a/a b/a\n--- a/a\n+++ b/a",
       {"@@ -1 +1 @@\n-a\n+b", "@@ -9 +9 @@ f()\n x"}},
      {"h\n@@ -1 +1 @@\n-a\r\n+b\r\n\\ No newline at end of file",
       LineEnds::strip,
       "h",
       {"@@ -1 +1 @@\n-a\n+b\n\\ No newline at end of file"}},
      {"h\n@@ -1 +1 @@\n-a\r\n+b\r\n", LineEnds::keep, "h", {"@@ -1 +1 @@\n-a\r\n+b\r"}},
      {"h\n@@ -1,3 +1,3 @@\n a\n\n+c\n", LineEnds::strip, "h", {"@@ -1,3 +1,3 @@\n a\n\n+c"}},
      {"Binary files a/x and b/x differ\n", LineEnds::strip, "Binary files a/x and b/x differ", {}},
      {"h\n@\n@@", LineEnds::strip, "h\n@", {"@@"}},
      {"", LineEnds::strip, "", {}},
      // Only the CR right before a line feed goes: of two, one stays, and a last line without a
      // line feed keeps its own. A header may begin with an empty line.
      {"\nh\n@@ -1 +1 @@\n-a\r\r\n+b\r", LineEnds::strip, "\nh", {"@@ -1 +1 @@\n-a\r\n+b\r"}},
      {"\nh\n@@ -1 +1 @@\n-a\r\r\n+b\r", LineEnds::keep, "\nh", {"@@ -1 +1 @@\n-a\r\r\n+b\r"}},
      {"h\r\n@@ -1 +1 @@\n x\r\ny\rz\ndiff --git a/b b/b\n@@ -2 +2 @@\n",
       LineEnds::strip,
       "h",
       {"@@ -1 +1 @@\n x\ny\rz"},
       true},
      {"diff --git a/a b/a\n@@ -1 +1 @@\n-a\ndiff --cc b\n",
       LineEnds::keep,
       "diff --git a/a b/a",
       {"@@ -1 +1 @@\n-a"},
       true},
  };
  for (const auto& c : cases) {
    auto parsed = parse_hunks(c.diff, c.ends);
    EXPECT_EQ(parsed.header, c.header) << c.diff;
    EXPECT_EQ(parsed.hunks, c.hunks) << c.diff;
    EXPECT_EQ(parsed.several_files, c.several_files) << c.diff;
  }
}

TEST(ParseNameStatus, ReadsNulSeparatedTokens) {
  struct Case {
    std::string out;
    std::vector<std::pair<std::string, std::string>> rows;
  };
  const Case cases[] = {
      {"M\0a.txt\0R100\0old.txt\0new.txt\0"s, {{"a.txt", "modified"}, {"new.txt", "renamed"}}},
      {"A\0my file.txt\0D\0gone\0C75\0src\0copy\0T\0link\0U\0both\0\0\0"s,
       {{"my file.txt", "added"},
        {"gone", "deleted"},
        {"copy", "renamed"},
        {"link", "modified"},
        {"both", "modified"}}},
      {"M\0"s, {}},
      {"R100\0old\0"s, {}},
      {""s, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& r : parse_name_status_z(c.out)) rows.emplace_back(r.path, r.status);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(FileHunks, ChoosesTheDiffThatHoldsTheChanges) {
  TestRepo repo;
  repo.commit_file("a.txt", "1\n2\n3\n", "first");
  repo.commit_file("both.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "second");
  repo.commit_file("pic.bin", "\x01\x02\0\x03"s, "third");
  repo.commit_file("same.txt", "same\n", "fourth");
  repo.commit_file("crlf.txt", "a\r\nb\r\nc\r\n", "fifth");
  repo.commit_file("deleted.txt", "d\n", "sixth");
  repo.commit_file("empty.txt", "", "seventh");

  repo.write("a.txt", "1\nTWO\n3\n");
  repo.write("staged.txt", "s\n");
  repo.git({"add", "staged.txt"});
  repo.write("both.txt", "ONE\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  repo.git({"add", "both.txt"});
  repo.write("both.txt", "ONE\n2\n3\n4\n5\n6\n7\n8\n9\nTEN\n");
  repo.write("new.txt", "x\ny\n");
  repo.write("pic.bin", "\x01\x02\0\x04"s);
  repo.write("crlf.txt", "a\r\nB\r\nc\r\n");
  // Tracked without content in the index (intent to add), and tracked but gone from the disk: the
  // index's diff holds their changes.
  repo.write("intent.txt", "i\n");
  repo.git({"add", "-N", "intent.txt"});
  fs::remove(repo.path() / "deleted.txt");
  // Lines given to an empty tracked file, and to a new file the index holds: their hunks start from
  // nothing as a new file's do, yet neither diff creates the file.
  repo.write("empty.txt", "e\n");
  repo.write("added.txt", "");
  repo.git({"add", "added.txt"});
  repo.write("added.txt", "n\n");

  struct Case {
    std::string path;
    std::vector<std::string> hunks;
    bool whole_file_only;
    bool staged;
    bool new_file = false;
  };
  const Case cases[] = {
      {"a.txt", {"@@ -1,3 +1,3 @@\n 1\n-2\n+TWO\n 3"}, false, false},
      {"staged.txt", {"@@ -0,0 +1 @@\n+s"}, false, true, true},
      {"both.txt", {"@@ -7,4 +7,4 @@ ONE\n 7\n 8\n 9\n-10\n+TEN"}, false, false},
      {"new.txt", {"@@ -0,0 +1,2 @@\n+x\n+y"}, false, false, true},
      {"pic.bin", {}, true, false},
      {"same.txt", {}, false, false},
      {"crlf.txt", {"@@ -1,3 +1,3 @@\n a\n-b\n+B\n c"}, false, false},
      {"intent.txt", {"@@ -0,0 +1 @@\n+i"}, false, false, true},
      {"deleted.txt", {"@@ -1 +0,0 @@\n-d"}, false, false},
      {"empty.txt", {"@@ -0,0 +1 @@\n+e"}, false, false},
      {"added.txt", {"@@ -0,0 +1 @@\n+n"}, false, false},
  };
  for (const auto& c : cases) {
    auto hunks = file_hunks_blocking(repo.str(), c.path);
    ASSERT_TRUE(hunks) << c.path << ": " << hunks.error();
    EXPECT_EQ(hunks->hunks, c.hunks) << c.path;
    EXPECT_EQ(hunks->whole_file_only, c.whole_file_only) << c.path;
    EXPECT_EQ(hunks->staged, c.staged) << c.path;
    EXPECT_EQ(hunks->new_file, c.new_file) << c.path;
  }
  EXPECT_EQ(answer_json(file_hunks_blocking(repo.str(), "same.txt").value()),
            "{\"hunks\":[],\"whole_file_only\":false,\"staged\":false,\"whole_file_reason\":null,"
            "\"new_file\":false}");
  EXPECT_EQ(answer_json(file_hunks_blocking(repo.str(), "pic.bin").value()),
            "{\"hunks\":[],\"whole_file_only\":true,\"staged\":false,"
            "\"whole_file_reason\":\"binary\",\"new_file\":false}");
}

// Files whose two sides are not a plain change: each side is diffed as what it is, and a change
// that has no lines to pick says why.
TEST(FileHunks, EachSideOfARemovalAFolderAndATypeChange) {
  struct Case {
    std::string name;
    std::function<void(const TestRepo&)> setup;
    std::string path;
    FileHunks hunks;
    // A text each side's diff holds (empty: the side is empty), or its refusal.
    std::string working;
    std::string staged;
    std::string working_error = {};
  };
  const auto link = [](const TestRepo& r, const std::string& name) {
    fs::remove(r.path() / name);
    fs::create_symlink("target.txt", r.path() / name);
  };
  const Case cases[] = {
      // git rm: nothing of it is left to stage; the staged side is its removal.
      {"removed from index and disk",
       [](const TestRepo& r) {
         r.git({"rm", "-q", "a.txt"});
       },
       "a.txt", FileHunks{{"@@ -1 +0,0 @@\n-k"}, false, true}, "",
       "deleted file mode 100644\nindex b68fde2..0000000\n--- a/a.txt\n+++ /dev/null\n@@ -1 +0,0 "
       "@@\n-k"},
      // git rm --cached: the staged side is its removal, the file on the disk untracked.
      {"removed from index, kept on disk",
       [](const TestRepo& r) {
         r.git({"rm", "-q", "--cached", "a.txt"});
       },
       "a.txt", FileHunks{{"@@ -0,0 +1 @@\n+k"}, false, false, WholeFileReason::none, true},
       "new file mode 100644\nindex 0000000..b68fde2\n--- /dev/null\n+++ b/a.txt\n@@ -0,0 +1 "
       "@@\n+k",
       "deleted file mode 100644\nindex b68fde2..0000000\n--- a/a.txt\n+++ /dev/null\n@@ -1 +0,0 "
       "@@\n-k"},
      {"an untracked folder", [](const TestRepo& r) { r.write("notes/todo.txt", "x\n"); }, "notes/",
       FileHunks{{}, true, false, WholeFileReason::folder}, "", "",
       std::string(kUntrackedFolderText)},
      {"a file became a link", [&](const TestRepo& r) { link(r, "a.txt"); }, "a.txt",
       FileHunks{{}, true, false, WholeFileReason::type_change},
       "deleted file mode 100644\nindex b68fde2..0000000\n--- a/a.txt\n+++ /dev/null\n@@ -1 +0,0 "
       "@@\n-k"
       "\ndiff --git a/a.txt b/a.txt\nnew file mode 120000",
       ""},
      {"a file became a link, staged",
       [&](const TestRepo& r) {
         link(r, "a.txt");
         r.git({"add", "a.txt"});
       },
       "a.txt", FileHunks{{}, true, true, WholeFileReason::type_change}, "",
       "deleted file mode 100644\nindex b68fde2..0000000\n--- a/a.txt\n+++ /dev/null\n@@ -1 +0,0 "
       "@@\n-k"
       "\ndiff --git a/a.txt b/a.txt\nnew file mode 120000"},
      {"a link became a file",
       [&](const TestRepo& r) {
         link(r, "l");
         r.git({"add", "l"});
         r.git({"commit", "-qm", "link"});
         fs::remove(r.path() / "l");
         r.write("l", "file\n");
       },
       "l", FileHunks{{}, true, false, WholeFileReason::type_change}, "deleted file mode 120000",
       ""},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("a.txt", "k\n", "first");
    c.setup(repo);
    auto hunks = file_hunks_blocking(repo.str(), c.path);
    ASSERT_TRUE(hunks) << c.name << ": " << hunks.error();
    EXPECT_EQ(answer_json(*hunks), answer_json(c.hunks)) << c.name;
    auto working = file_diff_blocking(repo.str(), c.path, DiffSide::working);
    if (!c.working_error.empty()) {
      ASSERT_FALSE(working) << c.name;
      EXPECT_EQ(working.error(), c.working_error) << c.name;
    } else {
      ASSERT_TRUE(working) << c.name << ": " << working.error();
      if (c.working.empty()) {
        EXPECT_EQ(*working, "") << c.name;
      }
      EXPECT_NE(working->find(c.working), std::string::npos) << c.name << ": " << *working;
    }
    auto staged = file_diff_blocking(repo.str(), c.path, DiffSide::staged);
    ASSERT_TRUE(staged) << c.name << ": " << staged.error();
    if (c.staged.empty()) {
      EXPECT_EQ(*staged, "") << c.name;
    }
    EXPECT_NE(staged->find(c.staged), std::string::npos) << c.name << ": " << *staged;
  }
}

// A type change has no lines to pick: its hunk and line actions are refused, and the whole-file
// actions do what they say.
TEST(FileHunks, ATypeChangeIsTakenWhole) {
  TestRepo repo;
  repo.commit_file("a.txt", "k\n", "first");
  fs::remove(repo.path() / "a.txt");
  fs::create_symlink("target.txt", repo.path() / "a.txt");
  const std::string text = "@@ -1 +0,0 @@\n-k";
  const std::pair<const char*, Status> refused[] = {
      {"stage_hunk", stage_hunk_blocking(repo.str(), "a.txt", ShownHunk{0, text})},
      {"discard_hunk", discard_hunk_blocking(repo.str(), "a.txt", ShownHunk{0, text})},
      {"stage_hunk_lines", stage_hunk_lines_blocking(repo.str(), "a.txt", ShownHunk{0, text}, {1})},
      {"discard_hunk_lines",
       discard_hunk_lines_blocking(repo.str(), "a.txt", ShownHunk{0, text}, {1})},
  };
  for (const auto& [name, result] : refused) {
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), kTypeChangeText) << name;
  }
  EXPECT_EQ(repo.git({"ls-files", "--stage", "a.txt"}).substr(0, 7), "100644 ");

  ASSERT_TRUE(stage_file_blocking(repo.str(), "a.txt"));
  EXPECT_EQ(repo.git({"ls-files", "--stage", "a.txt"}).substr(0, 7), "120000 ");
  const auto staged = unstage_hunk_lines_blocking(repo.str(), "a.txt", ShownHunk{0, text}, {1});
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error(), kTypeChangeText);
  ASSERT_TRUE(unstage_file_blocking(repo.str(), "a.txt"));
  EXPECT_EQ(repo.git({"ls-files", "--stage", "a.txt"}).substr(0, 7), "100644 ");
  ASSERT_TRUE(discard_file_blocking(repo.str(), "a.txt"));
  EXPECT_FALSE(fs::is_symlink(repo.path() / "a.txt"));
  EXPECT_EQ(repo.read("a.txt"), "k\n");
}

// Git's restore and apply leave a submodule as it is and answer success: a discard of its change
// says what to do instead, and changes nothing. Staging its new commit works.
TEST(Submodule, DiscardingItsChangeIsRefusedWithWhatToDo) {
  TestRepo source;
  source.commit_file("x.txt", "1\n", "first");
  const std::string first = source.head();
  source.commit_file("x.txt", "2\n", "second");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"another commit checked out",
       [&](const fs::path& sub) {
         testing::run_command({"git", "checkout", "-q", first}, sub);
       }},
      {"changed content", [](const fs::path& sub) { testing::write_file(sub / "x.txt", "3\n"); }},
  };
  // However the user has git's diff show a submodule (diff.submodule: its commit, its log or its
  // own diff), the view shows its commit line and acts on that.
  for (const auto& c : cases) {
    for (const char* shown_as : {"short", "log", "diff"}) {
      TestRepo repo;
      repo.commit_file("a.txt", "a\n", "first");
      repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.str(), "sub"});
      repo.git({"commit", "-qm", "sub"});
      repo.git({"config", "diff.submodule", shown_as});
      c.change(repo.path() / "sub");
      const std::string status = repo.git({"status", "--porcelain"});
      ASSERT_EQ(status, " M sub\n") << c.name;
      const std::string inside =
          testing::run_command({"git", "status", "--porcelain", "-b"}, repo.path() / "sub").out;
      const std::string shown = shown_hunk(repo, "sub", 0);
      ASSERT_NE(shown.find("Subproject commit"), std::string::npos)
          << c.name << ", " << shown_as << ": " << shown;

      const std::pair<const char*, Status> refused[] = {
          {"discard_file", discard_file_blocking(repo.str(), "sub")},
          {"discard_hunk", discard_hunk_blocking(repo.str(), "sub", ShownHunk{0, shown})},
          {"discard_hunk_lines",
           discard_hunk_lines_blocking(repo.str(), "sub", ShownHunk{0, shown}, {1, 2})},
      };
      for (const auto& [name, result] : refused) {
        ASSERT_FALSE(result) << c.name << ": " << name;
        EXPECT_EQ(result.error(),
                  "that's a submodule, and discarding here can't change it. to put it back at the "
                  "commit this repository records, run git submodule update -- sub in a terminal; "
                  "changes made inside the submodule are discarded there.")
            << c.name << ": " << name;
      }
      EXPECT_EQ(repo.git({"status", "--porcelain"}), status) << c.name;
      EXPECT_EQ(
          testing::run_command({"git", "status", "--porcelain", "-b"}, repo.path() / "sub").out,
          inside)
          << c.name;
    }
  }

  TestRepo repo;
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.str(), "sub"});
  repo.git({"commit", "-qm", "sub"});
  repo.git({"config", "diff.submodule", "log"});
  testing::run_command({"git", "checkout", "-q", first}, repo.path() / "sub");
  ASSERT_TRUE(stage_shown(repo, "sub", 0));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "M  sub\n");
}

TEST(FileDiff, AnswersTheRequestedDiff) {
  TestRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.write("a.txt", "2\n");
  repo.git({"add", "a.txt"});
  repo.write("a.txt", "3\n");
  repo.write("new.txt", "n\n");

  auto unstaged = file_diff_blocking(repo.str(), "a.txt", DiffSide::working);
  ASSERT_TRUE(unstaged) << unstaged.error();
  EXPECT_NE(unstaged->find("-2\n+3\n"), std::string::npos) << *unstaged;
  auto staged = file_diff_blocking(repo.str(), "a.txt", DiffSide::staged);
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_NE(staged->find("-1\n+2\n"), std::string::npos) << *staged;
  // An untracked file's unstaged side is its whole content as added lines; nothing of it is staged.
  auto untracked = file_diff_blocking(repo.str(), "new.txt", DiffSide::working);
  ASSERT_TRUE(untracked) << untracked.error();
  EXPECT_NE(untracked->find("--- /dev/null\n+++ b/new.txt\n@@ -0,0 +1 @@\n+n\n"), std::string::npos)
      << *untracked;
  EXPECT_EQ(file_diff_blocking(repo.str(), "new.txt", DiffSide::staged).value(), "");
  // A path that is nowhere has no change on either side.
  EXPECT_EQ(file_diff_blocking(repo.str(), "missing.txt", DiffSide::working).value(), "");
  EXPECT_EQ(file_diff_blocking(repo.str(), "../a.txt", DiffSide::working).error(),
            kPathOutsideText);
}

TEST(HunkApply, StagesAndDiscardsOneHunkOfUnusualNames) {
  for (const std::string& name : {std::string("my file.txt"), kCafe}) {
    TestRepo repo;
    repo.commit_file(name, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "first");
    repo.write(name, "ONE\n2\n3\n4\n5\n6\n7\n8\n9\nTEN\n");
    auto hunks = file_hunks_blocking(repo.str(), name);
    ASSERT_TRUE(hunks) << hunks.error();
    ASSERT_EQ(hunks->hunks.size(), 2u) << name;

    ASSERT_TRUE(stage_shown(repo, name, 1)) << name;
    EXPECT_EQ(index_of(repo, name), "1\n2\n3\n4\n5\n6\n7\n8\n9\nTEN\n") << name;
    ASSERT_TRUE(discard_shown(repo, name, 0)) << name;
    EXPECT_EQ(repo.read(name), "1\n2\n3\n4\n5\n6\n7\n8\n9\nTEN\n") << name;
  }
}

TEST(HunkApply, KeepsCarriageReturnsAndRefusesAStaleIndex) {
  TestRepo repo;
  repo.commit_file("crlf.txt", "a\r\nb\r\nc\r\n", "first");
  repo.write("crlf.txt", "a\r\nB\r\nc\r\n");
  ASSERT_TRUE(stage_shown(repo, "crlf.txt", 0));
  EXPECT_EQ(index_of(repo, "crlf.txt"), "a\r\nB\r\nc\r\n");

  repo.write("crlf.txt", "a\r\nB\r\nC\r\n");
  for (std::uint64_t stale : {std::uint64_t{1}, std::uint64_t{18446744073709551615u}}) {
    auto result = stage_shown(repo, "crlf.txt", stale);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "that change isn't there anymore, the file may have changed. refresh and try again.");
  }
  EXPECT_EQ(discard_shown(repo, "crlf.txt", 1).error(), kStaleHunkText);
  EXPECT_EQ(index_of(repo, "crlf.txt"), "a\r\nB\r\nc\r\n");
  EXPECT_EQ(repo.read("crlf.txt"), "a\r\nB\r\nC\r\n");
}

// The view showed one hunk; the file changed outside before it was staged or discarded. The hunk
// at the shown place is then another one, or none, and nothing is applied.
TEST(HunkApply, AHunkThatChangedSinceItWasShownIsNotApplied) {
  std::string head;
  for (int i = 1; i <= 30; ++i) head += "line " + std::to_string(i) + "\n";
  const auto changed = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The shown change, near line 30.
  const std::string shown_work = changed(head, "line 29\n", "LINE 29\n");
  // The user's editor then saved a change near line 2: it is hunk 0 now, and was never seen.
  const std::string above = changed(shown_work, "line 2\n", "LINE 2\n");
  struct Case {
    std::string name;
    bool discard;
    std::string work_now;
    std::string error;
  };
  const Case cases[] = {
      {"discard after a change above", true, above, std::string(kShownLinesChangedText)},
      {"stage after a change above", false, above, std::string(kShownLinesChangedText)},
      {"stage after the shown change was rewritten", false,
       changed(head, "line 29\n", "OTHER 29\n"), std::string(kShownLinesChangedText)},
      {"discard after the shown change was undone", true, head, std::string(kStaleHunkText)},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    repo.commit_file("a.txt", head, "first");
    repo.write("a.txt", shown_work);
    const std::string shown = shown_hunk(repo, "a.txt", 0);
    ASSERT_FALSE(shown.empty()) << c.name;
    repo.write("a.txt", c.work_now);

    const auto result = c.discard ? discard_hunk_blocking(repo.str(), "a.txt", ShownHunk{0, shown})
                                  : stage_hunk_blocking(repo.str(), "a.txt", ShownHunk{0, shown});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(repo.read("a.txt"), c.work_now) << c.name;
    EXPECT_EQ(index_of(repo, "a.txt"), head) << c.name;
  }
}

// An index git can't read tells nothing of a path: a tracked file is never taken for a new one,
// whose discarded "addition" would be the whole file. Each read and each hunk action fails with
// git's reason, and the file stays as it is.
TEST(HunkApply, AnIndexGitCantReadMakesNoFileNew) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\nb\nc\n", "first");
  repo.write("a.txt", "a\nB\nc\n");
  // What the whole file looks like as an addition: the hunk such a reading would have shown.
  const std::string as_new = "@@ -0,0 +1,3 @@\n+a\n+B\n+c";
  std::fstream index(repo.path() / ".git" / "index", std::ios::in | std::ios::out);
  index.write("JUNK", 4);
  index.close();
  ASSERT_NE(repo.try_git({"status"}).exit_code, 0);

  auto hunks = file_hunks_blocking(repo.str(), "a.txt");
  ASSERT_FALSE(hunks);
  EXPECT_NE(hunks.error().find("index file corrupt"), std::string::npos) << hunks.error();
  EXPECT_FALSE(file_diff_blocking(repo.str(), "a.txt", DiffSide::working));
  const std::pair<const char*, Status> actions[] = {
      {"discard", discard_hunk_blocking(repo.str(), "a.txt", ShownHunk{0, as_new})},
      {"stage", stage_hunk_blocking(repo.str(), "a.txt", ShownHunk{0, as_new})},
      {"discard lines",
       discard_hunk_lines_blocking(repo.str(), "a.txt", ShownHunk{0, as_new}, {2})},
  };
  for (const auto& [name, result] : actions) {
    ASSERT_FALSE(result) << name;
    EXPECT_NE(result.error().find("index file corrupt"), std::string::npos)
        << name << ": " << result.error();
  }
  EXPECT_EQ(repo.read("a.txt"), "a\nB\nc\n");
}

TEST(HunkApply, StagesANewFileWhole) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("new.txt", "x\ny\n");
  ASSERT_TRUE(stage_shown(repo, "new.txt", 0));
  EXPECT_EQ(index_of(repo, "new.txt"), "x\ny\n");
}

// Each hunk action on a file through the dispatcher, as the page makes it: the hunk's text taken
// from the file_hunks answer's JSON and sent back, every added and removed line picked for the
// line actions, until the side it reads holds no hunk. Empty when every call resolved, else the
// first rejection.
std::string act_on_every_hunk(testing::DispatchClient& client, const TestRepo& repo,
                              const std::string& path, const std::string& command) {
  const bool on_staged = command == "unstage_hunk_lines";
  for (int step = 0; step < 20; ++step) {
    const auto shown = client.call("file_hunks", {{"repoPath", repo.str()}, {"path", path}});
    if (!shown || !shown->resolved) return "file_hunks: " + (shown ? shown->text : "no answer");
    const Json answer = Json::parse(shown->text);
    if (answer["whole_file_only"].get<bool>()) return "taken whole";
    if (answer["hunks"].empty() || answer["staged"].get<bool>() != on_staged) return {};
    const std::string hunk = answer["hunks"][0].get<std::string>();
    Json args = {{"repoPath", repo.str()}, {"path", path}, {"hunkIndex", 0}, {"hunk", hunk}};
    if (command.ends_with("_lines")) {
      // Line 0 is the "@@" line.
      std::vector<std::uint64_t> lines;
      const auto count = static_cast<std::uint64_t>(std::count(hunk.begin(), hunk.end(), '\n'));
      for (std::uint64_t n = 1; n <= count; ++n) lines.push_back(n);
      args["lines"] = lines;
    }
    const auto acted = client.call(command, args);
    if (!acted || !acted->resolved) return command + ": " + (acted ? acted->text : "no answer");
  }
  return "hunks left after 20 steps";
}

// The page is given a hunk as JSON text, each sequence that is not UTF-8 in it as U+FFFD, and sends
// that text back. What is staged, discarded or unstaged is still the file's own bytes: a patch
// made of the shown text once put U+FFFD into the index, and a discard failed to match the file.
TEST(HunkApply, BytesThatAreNotUtf8GoBackToGitAsTheFileHolds) {
  std::string every_high_byte;
  for (int b = 0x80; b <= 0xFF; ++b) every_high_byte.push_back(static_cast<char>(b));
  struct Case {
    const char* name;
    std::optional<std::string> head;  // none: the file is untracked
    std::string work;
  };
  const Case cases[] = {
      {"a Latin-1 line added", "a\nb\n", "a\ncaf\xe9\nb\n"},
      {"every byte from 0x80 to 0xFF in a new file", std::nullopt, every_high_byte + "\n"},
      {"an overlong form, a surrogate and four-byte sequences cut at a line's end and in a step",
       "a\n", "a\n\xc0\xaf\n\xed\xa0\x80\n\xf0\x9f\x98\n1234567\xf0\x9f\n\xf0\x9f\x98\x80\n"},
      {"the function context too, in a CRLF file", "f\xe9() {\r\n1\r\n2\r\n3\r\n4\r\n5\r\n",
       "f\xe9() {\r\n1\r\n2\r\n3\r\n4\r\n5 \xe9\r\n"},
  };
  testing::DispatchClient client;
  for (const Case& c : cases) {
    for (const std::string command : {"stage_hunk", "stage_hunk_lines", "discard_hunk",
                                      "discard_hunk_lines", "unstage_hunk_lines"}) {
      const bool discard = command.starts_with("discard");
      if (discard && !c.head) continue;
      TestRepo repo;
      repo.commit_file("other.txt", "o\n", "first");
      if (c.head) repo.commit_file("f.txt", *c.head, "second");
      repo.write("f.txt", c.work);
      if (command.starts_with("unstage")) repo.git({"add", "f.txt"});

      EXPECT_EQ(act_on_every_hunk(client, repo, "f.txt", command), "") << c.name << ", " << command;
      EXPECT_EQ(repo.read("f.txt"), discard ? *c.head : c.work) << c.name << ", " << command;
      if (command.starts_with("stage")) {
        EXPECT_EQ(index_of(repo, "f.txt"), c.work) << c.name << ", " << command;
      } else {
        EXPECT_EQ(repo.git({"status", "--porcelain", "--", "f.txt"}),
                  c.head ? (discard ? "" : " M f.txt\n") : "?? f.txt\n")
            << c.name << ", " << command;
      }
    }
  }
}

// git calls a file binary only for a NUL near its start, and diffs one with a NUL further on as
// text; no text argument holds a NUL, so a hunk with one could never come back to be staged. Such
// a file is taken whole, as a binary one is.
TEST(FileHunks, AHunkHoldingANulIsTakenWhole) {
  TestRepo repo;
  const std::string start(9000, 'a');
  repo.commit_file("late.bin", start + "\nb\n", "first");
  repo.write("late.bin", start + "\nb\0c\n"s);
  ASSERT_FALSE(repo.git({"diff", "--", "late.bin"}).starts_with("Binary")) << "git saw no text";
  auto hunks = file_hunks_blocking(repo.str(), "late.bin");
  ASSERT_TRUE(hunks) << hunks.error();
  EXPECT_TRUE(hunks->hunks.empty());
  EXPECT_TRUE(hunks->whole_file_only);
  EXPECT_EQ(hunks->whole_file_reason, WholeFileReason::binary);
}

TEST(DiffNameStatus, ListsChangedFilesBetweenCommits) {
  TestRepo repo;
  repo.commit_file("keep.txt", "k\n", "first");
  repo.commit_file("gone.txt", "g\n", "second");
  repo.commit_file("old name.txt", "a long enough line to be found as a rename\n", "third");
  const std::string base = repo.head();
  repo.write("keep.txt", "changed\n");
  repo.git({"rm", "-q", "gone.txt"});
  repo.git({"mv", "old name.txt", kCafe});
  repo.write("added.txt", "new\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-qm", "fourth"});

  auto rows = diff_name_status_blocking(repo.str(), base + "..HEAD");
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& r : *rows) got.emplace_back(r.path, r.status);
  const std::vector<std::pair<std::string, std::string>> want = {{"added.txt", "added"},
                                                                 {kCafe, "renamed"},
                                                                 {"gone.txt", "deleted"},
                                                                 {"keep.txt", "modified"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(answer_json(*rows).rfind("[{\"path\":\"added.txt\",\"status\":\"added\"},{", 0), 0u);

  EXPECT_TRUE(diff_name_status_blocking(repo.str(), "HEAD..HEAD").value().empty());
  auto unknown = diff_name_status_blocking(repo.str(), "nosuchrev..HEAD");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("nosuchrev"), std::string::npos) << unknown.error();
}

TEST(DiffNameStatus, ASubfolderWithRelativeDiffsListsTheWholeRange) {
  TestRepo repo;
  repo.commit_file("sub/in.txt", "a\n", "first");
  const std::string base = repo.head();
  repo.commit_file("top.txt", "t\n", "second");
  repo.commit_file("sub/in.txt", "b\n", "third");
  repo.git({"config", "diff.relative", "true"});

  auto rows = diff_name_status_blocking((repo.path() / "sub").string(), base + "..HEAD");
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& row : *rows) got.emplace_back(row.path, row.status);
  const std::vector<std::pair<std::string, std::string>> want = {{"sub/in.txt", "modified"},
                                                                 {"top.txt", "added"}};
  EXPECT_EQ(got, want);
}

TEST(DiffNameStatus, ARangeThatLooksLikeAnOptionRunsNothing) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  TempDir out;
  const fs::path written = out.path() / "written.txt";
  auto result = diff_name_status_blocking(repo.str(), "--output=" + written.string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "a range can't start with \"-\".");
  EXPECT_FALSE(fs::exists(written));
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// A file's diff over the bound answers the too-large text on every road that reads it, an untracked
// one without being handed to git at all; a smaller one next to it is shown as before.
TEST(DiffBound, AFileOverTheBoundIsTooLargeToShow) {
  testing::TestRepo repo;
  repo.commit_file("tracked.txt", "small\n", "first");
  std::string big;
  big.reserve(MAX_SHOWN_DIFF_BYTES + 200000);
  for (std::size_t line = 0; big.size() <= MAX_SHOWN_DIFF_BYTES + 100000; ++line) {
    big += "line " + std::to_string(line) + " of a file larger than what is shown\n";
  }
  repo.write("untracked.log", big);
  repo.write("tracked.txt", big);
  repo.write("staged.txt", big);
  repo.git({"add", "staged.txt"});
  repo.write("small.txt", "a\n");

  struct Case {
    const char* what;
    std::function<Status()> run;
  };
  const auto status_of = [](auto answer) -> Status {
    if (!answer) return make_error(answer.error());
    return ok_status();
  };
  const Case cases[] = {
      {"hunks of an untracked file",
       [&] { return status_of(file_hunks_blocking(repo.str(), "untracked.log")); }},
      {"diff of an untracked file",
       [&] {
         return status_of(file_diff_blocking(repo.str(), "untracked.log", DiffSide::working));
       }},
      {"hunks of a tracked file",
       [&] { return status_of(file_hunks_blocking(repo.str(), "tracked.txt")); }},
      {"diff of a tracked file",
       [&] { return status_of(file_diff_blocking(repo.str(), "tracked.txt", DiffSide::working)); }},
      {"staged diff",
       [&] { return status_of(file_diff_blocking(repo.str(), "staged.txt", DiffSide::staged)); }},
      {"hunks of a staged file",
       [&] { return status_of(file_hunks_blocking(repo.str(), "staged.txt")); }},
      {"staging a hunk", [&] { return stage_shown(repo, "tracked.txt", 0); }},
      {"discarding a hunk", [&] { return discard_shown(repo, "tracked.txt", 0); }},
  };
  for (const Case& c : cases) {
    const Status answer = c.run();
    ASSERT_FALSE(answer) << c.what;
    EXPECT_EQ(answer.error(), kDiffTooLargeText) << c.what;
  }
  EXPECT_EQ(repo.read("tracked.txt"), big);
  EXPECT_EQ(index_of(repo, "tracked.txt"), "small\n");
  auto small = file_hunks_blocking(repo.str(), "small.txt");
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->hunks, std::vector<std::string>{"@@ -0,0 +1 @@\n+a"});
  std::printf(
      "sizes capped: %zu reads of a %zu-byte file answered too large to show (bound %zu bytes)\n",
      std::size(cases), big.size(), MAX_SHOWN_DIFF_BYTES);
}

// A git that printed the start of a diff and then died is a failure, not an empty hunk list.
TEST(DiffBound, AnUntrackedDiffFromAGitThatDiedIsAFailure) {
  testing::TempDir repo;
  testing::write_file(repo.path() / "new.txt", "new\n");
  for (const char* end : {"kill -KILL $$", "exit 128", "exit 2"}) {
    testing::FakeGitOnPath fake(
        "#!/bin/sh\ncase \"$*\" in\n"
        "  *show-toplevel*) echo '" +
        repo.str() +
        "';;\n"
        "  *ls-files*) exit 1;;\n"
        "  *no-index*) printf 'diff --git a/new.txt b/new.txt\\nnew file mode "
        "100644\\n+caf\\351'; " +
        end +
        ";;\n"
        "esac\n");
    auto hunks = file_hunks_blocking(repo.str(), "new.txt");
    ASSERT_FALSE(hunks) << end;
    EXPECT_NE(hunks.error().find("diff --git"), std::string::npos) << end << ": " << hunks.error();
    // What it printed is the file's bytes; the error text the page is shown is UTF-8.
    EXPECT_NE(hunks.error().find("+caf\uFFFD"), std::string::npos) << end << ": " << hunks.error();
    EXPECT_FALSE(file_diff_blocking(repo.str(), "new.txt", DiffSide::working)) << end;
  }
}

}  // namespace
}  // namespace quarvel
