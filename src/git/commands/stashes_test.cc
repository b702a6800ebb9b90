/*
 * Checks parsing, listing, making, applying, popping and dropping of stashes, mostly by running
 * the commands on a repository built for the test and then asking git itself what changed. The
 * calls that act on stashes answer in two layers: the outer result fails when a request is
 * refused, such as a path outside the tree, while git's own failure or conflict arrives inside a
 * successful outer result, as its outcome. The outer layer therefore has to be checked before the
 * inner one is read. StashRepo supplies the usual starting point, committed files holding "1\n"
 * that change() turns into "2\n", so a file's content tells which version is on disk.
 */
#include "git/commands/stashes.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::GitInFront;
using testing::TestRepo;

TEST(StashSubject, NamesTheBranchItWasMadeOn) {
  struct Case {
    const char* subject;
    // An optional keeps "no branch" apart from a branch with an empty name, which must not come
    // out of the parser.
    std::optional<std::string> branch;
  };
  // The name runs from the prefix to the colon, or to the end of the text when there is none, and
  // is trimmed. So "WIP on  spaced : x" gives "spaced", while "On : x" leaves nothing after
  // trimming and gives no branch. The prefix is matched with its case.
  const Case cases[] = {
      {"WIP on main: 1a2b3c4 fix", "main"},
      {"On feature/x: my label", "feature/x"},
      {"autosave", std::nullopt},
      {"On : x", std::nullopt},
      {"WIP on  spaced : x", "spaced"},
      {"On detached", "detached"},
      {"on main: lower case is not git's wording", std::nullopt},
      // Made on a detached HEAD: no branch.
      {"WIP on (no branch): 1a2b3c4 fix", std::nullopt},
      {"On (no branch): my label", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stash_subject_branch(c.subject), c.branch) << c.subject;
}

TEST(StashLine, TheSubjectIsTheRestOfTheLine) {
  // The fields are reference, date and subject, in that order. The subject comes last so that a
  // separator inside it can stay part of it. The literal is cut after \x1f where a hex digit
  // follows: a hex escape takes as many digits as it finds, so "\x1f" joined to "b" would be read
  // as the single escape \x1fb.
  auto entry = parse_stash_line(
      "stash@{2}\x1f"
      "3 days ago\x1fOn main: a\x1f"
      "b");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->stash_ref, "stash@{2}");
  EXPECT_EQ(entry->message,
            "On main: a\x1f"
            "b");
  EXPECT_EQ(entry->date, "3 days ago");
  EXPECT_EQ(entry->branch, "main");
  // Two separators are the least a line needs: with one, the subject is missing and the whole line
  // is rejected rather than half filled.
  EXPECT_FALSE(parse_stash_line("stash@{0}\x1fonly two fields"));
  EXPECT_FALSE(parse_stash_line("no separators"));
}

// What the list shows of real entries: a label holding U+001F shifts no field, and an entry made on
// a detached HEAD names no branch.
TEST(ListStashes, ReadsLabelsWithTheSeparatorAndEntriesOfADetachedHead) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "on main\n");
  // A push with -m is recorded as "On main: <label>", one without as "WIP on ...", so the two
  // pushes here cover both forms. This one also puts a.txt back to its committed content, which
  // leaves the tree clean for the checkout that follows.
  repo.git({"stash", "push", "-q", "-m", "left\x1fright"});
  repo.git({"checkout", "-q", "--detach"});
  repo.write("a.txt", "detached\n");
  repo.git({"stash", "push", "-q"});

  auto list = list_stashes_blocking(repo.str());
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 2u);
  // Git numbers entries from the newest, so the stash made last, on the detached HEAD, is at index
  // 0 and the labelled one has moved to 1.
  const StashEntry& detached = (*list)[0];
  EXPECT_EQ(detached.stash_ref, "stash@{0}");
  EXPECT_TRUE(detached.message.starts_with("WIP on (no branch): ")) << detached.message;
  EXPECT_EQ(detached.branch, std::nullopt);
  const StashEntry& labelled = (*list)[1];
  EXPECT_EQ(labelled.stash_ref, "stash@{1}");
  EXPECT_EQ(labelled.message,
            "On main: left\x1f"
            "right");
  EXPECT_EQ(labelled.branch, "main");
  // Dates are relative and depend on when the test runs, so only their ending can be compared.
  for (const StashEntry& entry : *list) {
    EXPECT_TRUE(entry.date.ends_with(" ago")) << entry.date;
  }
}

// A user whose terminal is not UTF-8 may have git print logs in its encoding
// (i18n.logOutputEncoding): the list still reads each message as it was written.
TEST(ListStashes, MessagesAreReadAsWrittenWhateverEncodingLogsArePrintedIn) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "changed\n");
  repo.git({"stash", "push", "-q", "-m", "gr\xc3\xbc\xc3\x9f dich"});
  // Set after the push, so the stored message stays UTF-8 and only the reading is affected.
  // Printed in ISO-8859-1, the two letters would arrive as the single bytes fc and df instead of
  // the pairs c3 bc and c3 9f.
  repo.git({"config", "i18n.logOutputEncoding", "ISO-8859-1"});
  auto list = list_stashes_blocking(repo.str());
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].message, "On main: gr\xc3\xbc\xc3\x9f dich");
}

// Keeps the first line only, which strips the newline that rev-parse prints after a hash. Without
// a newline, find gives npos and the whole text is returned.
std::string trim_copy(const std::string& text) { return text.substr(0, text.find('\n')); }

// A repository with one commit of five files, so that tests can change any number of them.
struct StashRepo : TestRepo {
  StashRepo() {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) write(name, "1\n");
    git({"add", "."});
    git({"commit", "-q", "-m", "five files"});
  }
  // Writes to disk without staging. The content is always the same, so a second call makes a file
  // changed again only after a stash or checkout has put "1\n" back.
  void change(std::initializer_list<const char*> names) const {
    for (const char* name : names) write(name, "2\n");
  }
};

TEST(Stash, WithoutPathsSavesTheTrackedChangesOnly) {
  StashRepo repo;
  repo.change({"a.txt", "b.txt"});
  repo.write("new.txt", "untracked\n");
  // A label of blanks counts as no label: the shown command has no -m and the entry gets git's own
  // "WIP on main" message.
  auto result = stash_blocking(repo.str(), "   ", std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The whole serialized answer is compared, which fixes key names and key order as well as
  // values. Three files were changed and the two tracked ones were taken, so new.txt is the one
  // left. There is no "taken" key because no paths were chosen.
  EXPECT_EQ(serialize_git_result(*result),
            R"({"success":true,"auth_error":false,"network_error":false,"conflict":false,)"
            R"("non_fast_forward":false,"raw_stderr":null,"data":{"after":"1 file still )"
            R"(changed","before":"3 changed files","entryMade":true,"files":2,"stashCommit":")" +
                trim_copy(repo.git({"rev-parse", "refs/stash"})) +
                R"(","stillChanged":["new.txt"]},"command":"git stash push"})");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? new.txt\n");

  auto list = list_stashes_blocking(repo.str());
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].stash_ref, "stash@{0}");
  EXPECT_TRUE((*list)[0].message.starts_with("WIP on main: ")) << (*list)[0].message;
  EXPECT_EQ((*list)[0].branch, "main");
  EXPECT_FALSE((*list)[0].date.empty());
}

// The status read once the stash ran fails: what is left is counted from what was taken, and the
// untracked file a whole stash keeps is still no clean working directory.
TEST(Stash, WhatIsLeftIsCountedWhenTheStatusAfterwardsFails) {
  // The script runs before git and sees its arguments. A stash push leaves a marker file, and the
  // porcelain v1 status fails with 128 only once that marker exists, so the status before the
  // stash still works. The plain "status --porcelain" at the end of the test does not match the
  // pattern.
  GitInFront failing_status(
      "case \" $* \" in *' stash push '*) : > \"$LOG.pushed\";; *' status --porcelain=v1 -z '*) "
      "[ -e \"$LOG.pushed\" ] && { echo 'fatal: index file corrupt' >&2; exit 128; };; esac");
  StashRepo repo;
  repo.change({"a.txt", "b.txt"});
  repo.write("new.txt", "untracked\n");
  auto whole = stash_blocking(repo.str(), std::nullopt, std::nullopt);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  ASSERT_EQ(whole->outcome, GitOutcome::success) << serialize_git_result(*whole);
  // Three files were changed and two taken, so 3 - 2 = 1 is left. The number can be worked out
  // this way but the names cannot be confirmed, so "stillChanged" is absent rather than empty.
  EXPECT_EQ(whole->data["after"], "1 file still changed");
  EXPECT_FALSE(whole->data.contains("stillChanged"));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? new.txt\n");
}

TEST(Stash, WithPathsSavesExactlyThosePathsAndCountsWhatIsLeft) {
  struct Case {
    // An initializer_list does not own its elements. The lists are initialized in place inside the
    // cases array, so their elements live as long as it does; a Case copied out to outlive the
    // array would be left with dangling pointers.
    std::initializer_list<const char*> changed;
    std::vector<std::string> paths;
    const char* before;
    const char* after;
    std::vector<std::string> still_changed;
  };
  const Case cases[] = {
      {{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"},
       {"a.txt", "b.txt"},
       "5 changed files",
       "3 files still changed",
       {"c.txt", "d.txt", "e.txt"}},
      {{"a.txt", "b.txt"}, {"a.txt"}, "2 changed files", "1 file still changed", {"b.txt"}},
      {{"a.txt"}, {"a.txt"}, "1 changed file", "working directory clean", {}},
      {{"a.txt"}, {"a.txt", "b.txt", "c.txt"}, "1 changed file", "working directory clean", {}},
  };
  // A new repository for each case keeps the entries and leftover changes of one from being
  // counted in the next.
  for (const auto& c : cases) {
    StashRepo repo;
    repo.change(c.changed);
    auto result = stash_blocking(repo.str(), std::nullopt, c.paths);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
    // With chosen paths, "files" is the number of paths asked for, not of files that had changes.
    // In the last case only a.txt is changed, yet three paths are named: "before" says 1 changed
    // file, while "files" is 3 and "taken" lists all three.
    EXPECT_EQ(result->data, (Json{{"after", c.after},
                                  {"before", c.before},
                                  {"entryMade", true},
                                  {"files", c.paths.size()},
                                  {"stashCommit", trim_copy(repo.git({"rev-parse", "refs/stash"}))},
                                  {"stillChanged", c.still_changed},
                                  {"taken", c.paths}}))
        << c.before;
  }

  // An untracked path goes into the entry too; the label is trimmed and quoted in the shown command.
  StashRepo repo;
  repo.change({"a.txt", "b.txt", "c.txt"});
  repo.write("new.txt", "untracked\n");
  // Four files are changed, counting the untracked one, and two are chosen, so two are left. Git
  // takes new.txt only because of --include-untracked, and the paths after "--" keep that option
  // from reaching further than the chosen files.
  auto result =
      stash_blocking(repo.str(), "  my label ", std::vector<std::string>{"a.txt", "new.txt"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->command, "git stash push -m \"my label\" --include-untracked -- a.txt new.txt");
  EXPECT_EQ(result->data, (Json{{"after", "2 files still changed"},
                                {"before", "4 changed files"},
                                {"entryMade", true},
                                {"files", 2},
                                {"stashCommit", trim_copy(repo.git({"rev-parse", "refs/stash"}))},
                                {"stillChanged", {"b.txt", "c.txt"}},
                                {"taken", {"a.txt", "new.txt"}}}));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), " M b.txt\n M c.txt\n");
  auto list = list_stashes_blocking(repo.str());
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].message, "On main: my label");
  EXPECT_EQ((*list)[0].branch, "main");
}

// What the newest entry holds, untracked files included, one name a line.
std::string newest_entry_files(const TestRepo& repo) {
  return repo.git({"stash", "show", "--include-untracked", "--name-only", "stash@{0}"});
}

// Each name is also a valid git pattern that matches other files here: f[1].txt would match
// f1.txt, and *.txt would match all four. If the paths were passed as patterns, the entry would
// hold more than was chosen.
TEST(Stash, ChosenPathsAreNamesNeverPatterns) {
  struct Case {
    std::vector<std::string> paths;
    std::string stashed;  // what the entry holds
    std::string left;     // git status --porcelain afterwards
    const char* after;
    std::vector<std::string> still_changed;
  };
  // The expected lists follow git's byte order: "*" sorts before letters and "1" before "[", which
  // puts f1.txt ahead of f[1].txt.
  const Case cases[] = {
      {{"f[1].txt"},
       "f[1].txt\n",
       " M *.txt\n M a.txt\n M f1.txt\n",
       "3 files still changed",
       {"*.txt", "a.txt", "f1.txt"}},
      {{"*.txt"},
       "*.txt\n",
       " M a.txt\n M f1.txt\n M f[1].txt\n",
       "3 files still changed",
       {"a.txt", "f1.txt", "f[1].txt"}},
      {{"*.txt", "a.txt"},
       "*.txt\na.txt\n",
       " M f1.txt\n M f[1].txt\n",
       "2 files still changed",
       {"f1.txt", "f[1].txt"}},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    for (const char* name : {"a.txt", "f1.txt", "f[1].txt", "*.txt"}) repo.write(name, "1\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "four files"});
    for (const char* name : {"a.txt", "f1.txt", "f[1].txt", "*.txt"}) repo.write(name, "2\n");

    auto result = stash_blocking(repo.str(), std::nullopt, c.paths);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
    EXPECT_EQ(newest_entry_files(repo), c.stashed) << c.paths[0];
    EXPECT_EQ(repo.git({"status", "--porcelain"}), c.left) << c.paths[0];
    EXPECT_EQ(result->data, (Json{{"after", c.after},
                                  {"before", "4 changed files"},
                                  {"entryMade", true},
                                  {"files", c.paths.size()},
                                  {"stashCommit", trim_copy(repo.git({"rev-parse", "refs/stash"}))},
                                  {"stillChanged", c.still_changed},
                                  {"taken", c.paths}}))
        << c.paths[0];
  }
}

TEST(Stash, ChosenPathsWithoutChangesMakeNoEntryAndFail) {
  StashRepo repo;
  repo.change({"a.txt"});
  // An entry must exist beforehand: a failed stash is dangerous when an older entry is taken for
  // the new one, and the hash kept below shows that refs/stash did not move.
  ASSERT_EQ(stash_blocking(repo.str(), std::nullopt, std::nullopt).value().outcome,
            GitOutcome::success);
  const std::string entry = repo.git({"rev-parse", "refs/stash"});
  // A change outside the chosen paths, so the tree is not clean and the failure can only come from
  // the choice itself. An unchanged file and a name that does not exist get the same answer.
  repo.change({"c.txt"});
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{"b.txt"}, std::vector<std::string>{"b.txt", "gone.txt"}}) {
    auto result = stash_blocking(repo.str(), std::nullopt, paths);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_NE(result->outcome, GitOutcome::success);
    EXPECT_EQ(result->raw_stderr, "No local changes to save");
    EXPECT_EQ(result->data, (Json{{"entryMade", false}, {"stashCommit", nullptr}}));
    EXPECT_EQ(result->command, "git stash push --include-untracked -- " + paths[0] +
                                   (paths.size() > 1 ? " " + paths[1] : ""));
  }
  // The entry an undo would pop is still the one made before, and nothing else moved.
  EXPECT_EQ(repo.git({"rev-parse", "refs/stash"}), entry);
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), " M c.txt\n");
}

TEST(Stash, ChosenPathsAreFromTheTopOfTheWorkingTreeAndInsideIt) {
  StashRepo repo;
  // Git normally reads a path from the folder it runs in, where "sub/s.txt" would mean
  // sub/sub/s.txt. The command is opened at sub below and must still find the file from the top
  // level.
  repo.write("sub/s.txt", "1\n");
  repo.git({"add", "sub/s.txt"});
  repo.git({"commit", "-q", "-m", "sub"});
  repo.write("sub/s.txt", "2\n");
  repo.change({"a.txt"});
  // Opened at the subfolder, the page still names files as status prints them.
  auto result = stash_blocking((repo.path() / "sub").string(), std::nullopt,
                               std::vector<std::string>{"sub/s.txt"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->outcome, GitOutcome::success) << result->raw_stderr.value_or("");
  EXPECT_EQ(newest_entry_files(repo), "sub/s.txt\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), " M a.txt\n");

  testing::TempDir outside;
  testing::write_file(outside.path() / "x.txt", "outside\n");
  std::filesystem::create_directory_symlink(outside.path(), repo.path() / "link");
  // Three ways out of the tree: up through "..", through a link inside the repository, and by an
  // absolute path. Each is sent along with the valid a.txt, and the refusal covers the whole
  // request: a.txt is still modified at the end and no entry was added.
  for (const std::string& path :
       {std::string("../x.txt"), std::string("link/x.txt"), (outside.path() / "x.txt").string()}) {
    auto refused =
        stash_blocking(repo.str(), std::nullopt, std::vector<std::string>{"a.txt", path});
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_EQ(refused.error(), "that path is outside the repository's working tree.") << path;
  }
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), " M a.txt\n?? link\n");
}

TEST(Stash, AnEmptyPathListIsNoPathsAndACleanTreeCountsZero) {
  StashRepo repo;
  // An empty list must act like no list, so the command has neither "--" nor --include-untracked.
  // On a clean tree, making no entry is still a success, unlike the same result with chosen paths
  // that have no changes.
  auto clean = stash_blocking(repo.str(), std::nullopt, std::vector<std::string>{});
  ASSERT_TRUE(clean.has_value()) << clean.error();
  EXPECT_EQ(clean->command, "git stash push");
  EXPECT_EQ(clean->outcome, GitOutcome::success);
  EXPECT_EQ(clean->data, (Json{{"after", "working directory clean"},
                               {"before", "0 changed files"},
                               {"entryMade", false},
                               {"files", 0},
                               {"stashCommit", nullptr},
                               {"stillChanged", Json::array()}}));
}

// Changes that a stash of all changes does not take: nothing is saved, the files stay, and the
// answer says so instead of "working directory clean".
TEST(Stash, OnlyUntrackedFilesSaveNothingAndSaySo) {
  StashRepo repo;
  repo.write("new.txt", "untracked\n");
  auto result = stash_blocking(repo.str(), std::nullopt, std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->outcome, GitOutcome::failed);
  EXPECT_EQ(result->raw_stderr, std::string(kOnlyUntrackedToStashText));
  EXPECT_EQ(result->data, (Json{{"entryMade", false}, {"stashCommit", nullptr}}));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? new.txt\n");
  // With --verify --quiet, rev-parse exits with 1 and prints nothing when the reference does not
  // exist, which proves that no stash was ever made here.
  EXPECT_EQ(repo.try_git({"rev-parse", "--verify", "--quiet", "refs/stash"}).exit_code, 1);

  // Chosen, the untracked file is stashed.
  auto chosen = stash_blocking(repo.str(), std::nullopt, std::vector<std::string>{"new.txt"});
  ASSERT_TRUE(chosen.has_value()) << chosen.error();
  EXPECT_EQ(chosen->outcome, GitOutcome::success) << chosen->raw_stderr.value_or("");
  EXPECT_EQ(chosen->data["after"], "working directory clean");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(StashEntries, ApplyPopAndDropAChosenEntry) {
  StashRepo repo;
  repo.change({"a.txt"});
  repo.git({"stash", "push", "-m", "older"});
  repo.change({"b.txt"});
  repo.git({"stash", "push", "-m", "newer"});

  // After the two pushes "newer" is stash@{0} and "older" is stash@{1}, so a change in a.txt shows
  // that the chosen entry was applied and not the newest. Apply keeps its entry, which the drop
  // below needs.
  auto applied = apply_stash_blocking(repo.str(), "stash@{1}");
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(applied->outcome, GitOutcome::success) << applied->raw_stderr.value_or("");
  EXPECT_EQ(applied->command, "git stash apply stash@{1}");
  EXPECT_EQ(applied->data, (Json{{"stashRef", "stash@{1}"}}));
  EXPECT_EQ(repo.read("a.txt"), "2\n");
  repo.git({"checkout", "--", "a.txt"});

  // The higher number goes first because removing an entry renumbers those behind it: had
  // stash@{0} been popped before, "older" would have become stash@{0} and stash@{1} would no
  // longer exist.
  auto dropped = drop_stash_blocking(repo.str(), "stash@{1}");
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(dropped->outcome, GitOutcome::success);
  EXPECT_EQ(dropped->command, "git stash drop stash@{1}");

  auto popped = pop_stash_blocking(repo.str(), "stash@{0}");
  ASSERT_TRUE(popped.has_value());
  EXPECT_EQ(popped->outcome, GitOutcome::success);
  EXPECT_EQ(popped->command, "git stash pop stash@{0}");
  EXPECT_EQ(popped->data, (Json{{"stashRef", "stash@{0}"}}));
  EXPECT_EQ(repo.read("b.txt"), "2\n");
  auto list = list_stashes_blocking(repo.str());
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());

  // An entry that does not exist: git's words, empty data.
  auto missing = pop_stash_blocking(repo.str(), "stash@{5}");
  ASSERT_TRUE(missing.has_value());
  EXPECT_NE(missing->outcome, GitOutcome::success);
  EXPECT_EQ(missing->data, Json::object());
  EXPECT_FALSE(missing->raw_stderr.value_or("").empty());
}

TEST(StashEntries, PopOfTheNewestAndItsFailure) {
  StashRepo repo;
  auto nothing = stash_pop_blocking(repo.str());
  ASSERT_TRUE(nothing.has_value());
  EXPECT_NE(nothing->outcome, GitOutcome::success);
  EXPECT_EQ(nothing->command, "git stash pop");

  repo.change({"c.txt"});
  repo.git({"stash"});
  auto popped = stash_pop_blocking(repo.str());
  ASSERT_TRUE(popped.has_value());
  EXPECT_EQ(popped->outcome, GitOutcome::success);
  EXPECT_EQ(popped->data, Json::object());
  EXPECT_EQ(repo.read("c.txt"), "2\n");

  // A pop that meets a conflict answers it, as a merge does (issue 36), and the entry stays.
  repo.git({"stash"});
  // The entry turns "1\n" into "2\n" while this commit turns the same line into "3\n", so the pop
  // has two different changes to one line and must conflict.
  repo.write("c.txt", "3\n");
  repo.git({"commit", "-q", "-am", "conflicting"});
  auto conflicted = stash_pop_blocking(repo.str());
  ASSERT_TRUE(conflicted.has_value());
  EXPECT_EQ(conflicted->outcome, GitOutcome::conflict);
  // No reference was passed, yet the conflict names stash@{0} as its target, the entry that a
  // plain pop uses.
  EXPECT_EQ(conflicted->data,
            (Json{{"branch", "main"}, {"files", {"c.txt"}}, {"target", "stash@{0}"}}));
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
}

TEST(StashEntries, AnOptionLikeReferenceNeverReachesGit) {
  StashRepo repo;
  repo.change({"a.txt"});
  repo.git({"stash"});
  // The array deduces one pointer type, so the three functions must keep the same signature.
  // "--index" is a real option of git's stash apply and pop: passed on, it would act on the newest
  // entry instead of failing.
  for (auto action : {&apply_stash_blocking, &pop_stash_blocking, &drop_stash_blocking}) {
    auto refused = action(repo.str(), "--index");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "stash reference can't start with \"-\".");
  }
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
  EXPECT_EQ(repo.read("a.txt"), "1\n");
}

TEST(StashEntries, ListAnswersThroughTheInvokeTool) {
  StashRepo repo;
  // Runs the built tool as its own process, with the command name and its arguments as JSON. The
  // answer comes back as one line of JSON on standard output, and an empty list is "[]", not null.
  auto empty = testing::run_command(
      {QUARVEL_INVOKE_PATH, "list_stashes", Json{{"repoPath", repo.str()}}.dump()});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "[]\n");

  repo.change({"a.txt"});
  repo.git({"stash", "push", "-m", "label"});
  auto listed = testing::run_command(
      {QUARVEL_INVOKE_PATH, "list_stashes", Json{{"repoPath", repo.str()}}.dump()});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // The comparison stops where the date's value begins, since that varies between runs. It still
  // fixes the order of the fields.
  EXPECT_TRUE(listed.out.starts_with(
      R"([{"stash_ref":"stash@{0}","message":"On main: label","branch":"main","date":")"))
      << listed.out;

  // Git also searches parent folders, so this needs a temporary folder that does not lie inside a
  // repository.
  auto outside = testing::TempDir();
  auto failed = testing::run_command(
      {QUARVEL_INVOKE_PATH, "list_stashes", Json{{"repoPath", outside.str()}}.dump()});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.err.find("not a git repository"), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace quarvel
