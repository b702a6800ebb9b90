/*
 * Tests the raw console from its pure parts up to the whole command. Splitting and the time-out
 * choice are checked with tables and need no repository, the runs start git in a test repository,
 * and the last test goes through the separate invoke program. Where something must not happen, a
 * script that would touch a marker file stands in for the real program, and the test checks that
 * the file is absent.
 */
#include "git/raw.h"

#include <gtest/gtest.h>

#include "git/runner.h"
#include "support/git_fixture.h"
#include "support/history_fixture.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TestRepo;

TEST(SplitCommandLine, FollowsTheQuotingRule) {
  struct Case {
    const char* typed;
    std::vector<std::string> args;
  };
  // In 'a\'b the backslash escapes nothing, so the second quote closes the run and b joins it as
  // a\b. A lone quote opens a run that ends with the text and gives one empty argument, while
  // blank text gives no argument at all.
  const Case cases[] = {
      {"status", {"status"}},
      {"commit -m 'fix login form'", {"commit", "-m", "fix login form"}},
      {"commit -m \"fix login form\"", {"commit", "-m", "fix login form"}},
      {"log --format='%h %s'", {"log", "--format=%h %s"}},
      {"commit -m ''", {"commit", "-m", ""}},
      {"commit -m \"\"", {"commit", "-m", ""}},
      {"commit -m 'wip", {"commit", "-m", "wip"}},
      {"commit -m \"it's done", {"commit", "-m", "it's done"}},
      {"a'b c'd", {"ab cd"}},
      {"'", {""}},
      {"log   --oneline\t-3", {"log", "--oneline", "-3"}},
      {"log\xE3\x80\x80-1", {"log", "-1"}},  // U+3000 separates like a space
      {"log --grep=a|b > out *", {"log", "--grep=a|b", ">", "out", "*"}},
      {"show HEAD:dir\\file", {"show", "HEAD:dir\\file"}},
      {"'a\\'b", {"a\\b"}},
      {"", {}},
      {"  \t ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_command_line(c.typed), c.args) << c.typed;
  }
}

TEST(RawCommandTimeout, TheCommandWordAfterGitsOwnOptionsChoosesIt) {
  struct Case {
    const char* typed;
    std::uint64_t secs;
  };
  // The rows "log push" and "-C push status" hold a network word that is not the command word, so
  // they keep the default. "-c" and "--no-pager" alone have no command word and fall back to it
  // too.
  const Case cases[] = {
      {"pull", NETWORK_GIT_TIMEOUT_SECS},
      {"push origin main", NETWORK_GIT_TIMEOUT_SECS},
      {"fetch", NETWORK_GIT_TIMEOUT_SECS},
      {"clone x y", NETWORK_GIT_TIMEOUT_SECS},
      {"remote -v", NETWORK_GIT_TIMEOUT_SECS},
      {"ls-remote origin", NETWORK_GIT_TIMEOUT_SECS},
      // git's own options come before the command word, some with a value of their own.
      {"-c http.postBuffer=524288000 push", NETWORK_GIT_TIMEOUT_SECS},
      {"--no-pager fetch", NETWORK_GIT_TIMEOUT_SECS},
      {"-C sub pull", NETWORK_GIT_TIMEOUT_SECS},
      {"-c a.b=1 -c c.d=2 --no-pager -C sub fetch --all", NETWORK_GIT_TIMEOUT_SECS},
      {"--git-dir .git --work-tree . push", NETWORK_GIT_TIMEOUT_SECS},
      {"--git-dir=.git push", NETWORK_GIT_TIMEOUT_SECS},
      // Only the exact words.
      {"Fetch", DEFAULT_GIT_TIMEOUT_SECS},
      {"PUSH", DEFAULT_GIT_TIMEOUT_SECS},
      {"fetch-pack", DEFAULT_GIT_TIMEOUT_SECS},
      {"remotes", DEFAULT_GIT_TIMEOUT_SECS},
      {"status", DEFAULT_GIT_TIMEOUT_SECS},
      {"log push", DEFAULT_GIT_TIMEOUT_SECS},
      {"-c push.default=simple status", DEFAULT_GIT_TIMEOUT_SECS},
      {"-C push status", DEFAULT_GIT_TIMEOUT_SECS},
      {"--no-pager", DEFAULT_GIT_TIMEOUT_SECS},
      {"-c", DEFAULT_GIT_TIMEOUT_SECS},
  };
  for (const auto& c : cases) {
    // Each line passes through the splitter first, so a failure here can come from either
    // function.
    EXPECT_EQ(raw_command_timeout_secs(split_command_line(c.typed)), c.secs) << c.typed;
  }
}

TEST(RunRawCommand, BlankInputRunsNothing) {
  // A git on PATH that leaves a mark: it must never be started.
  TestRepo repo;
  const auto mark = repo.path() / "git-ran";
  testing::FakeGitOnPath fake("#!/bin/sh\ntouch '" + mark.string() + "'\n");
  // The last input ends in U+2003, an em space, so blankness has to be judged by Unicode white
  // space and not only by ASCII.
  for (const char* input : {"", "   ", "\t\n \xE2\x80\x83"}) {
    auto out = run_raw_command_blocking(repo.str(), input);
    ASSERT_TRUE(out.has_value()) << out.error();
    // Comparing the whole text also fixes the order of the JSON members.
    EXPECT_EQ(serialize_raw_command_output(*out),
              R"({"command":"git","success":false,"stdout":"","stderr":"nothing to run"})");
  }
  // One check after the loop is enough, since a mark left by an earlier input would still be
  // there.
  EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(RunRawCommand, RunsTheWordsAsTypedAndShowsTheTrimmedInput) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");

  // Shell characters are plain characters; the shown command keeps the quotes as typed.
  auto shown = run_raw_command_blocking(repo.str(), "  log -1 --format='a|b > *%s'  ");
  ASSERT_TRUE(shown.has_value()) << shown.error();
  EXPECT_EQ(shown->command, "git log -1 --format='a|b > *%s'");
  EXPECT_TRUE(shown->success);
  // The bar, the angle bracket and the star reach git inside the format, and only %s is replaced,
  // by the subject "first".
  EXPECT_EQ(shown->std_out, "a|b > *first\n");
  EXPECT_EQ(shown->std_err, "");

  // An unterminated quote takes the rest of the line as the last argument.
  repo.write("a.txt", "b\n");
  // The write above gives -a a tracked change to commit; without it git would have nothing to
  // commit and would fail. The message on the command line keeps an editor out of the run.
  auto committed = run_raw_command_blocking(repo.str(), "commit -am 'wip on it");
  ASSERT_TRUE(committed.has_value()) << committed.error();
  EXPECT_TRUE(committed->success) << committed->std_err;
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "wip on it\n");

  // A failing command is an ordinary answer with git's own words, unclassified.
  auto failed = run_raw_command_blocking(repo.str(), "checkout no-such-branch");
  ASSERT_TRUE(failed.has_value()) << failed.error();
  EXPECT_FALSE(failed->success);
  EXPECT_EQ(failed->std_out, "");
  // Only the branch name is looked for, because the sentence around it may come in the user's
  // language.
  EXPECT_NE(failed->std_err.find("no-such-branch"), std::string::npos) << failed->std_err;
}

TEST(RunRawCommand, ALeadingGitWordIsThePromptsOwn) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // An unstaged change makes the short status " M a.txt". Its leading space is the empty index
  // column, so these rows also fail if the output gets trimmed.
  repo.write("a.txt", "b\n");
  struct Case {
    const char* typed;
    const char* shown;
    bool success;
    const char* out;
  };
  // The second row shows what is kept of the typed text: the outer white space and the tab after
  // "git" go, but the two spaces before --short stay in the shown command, although they separate
  // arguments just as one would.
  const Case cases[] = {
      {"git status --short", "git status --short", true, " M a.txt\n"},
      {"   git\t status  --short ", "git status  --short", true, " M a.txt\n"},
      {"status --short", "git status --short", true, " M a.txt\n"},
      {"git", "git", false, ""},
      {"  git   ", "git", false, ""},
      // Only the one word: a second "git" is a command git doesn't have.
      {"git git status", "git git status", false, ""},
      // Words that only begin with it are git's to read.
      {"gitk", "git gitk", false, ""},
      {"git-status", "git git-status", false, ""},
  };
  for (const auto& c : cases) {
    auto out = run_raw_command_blocking(repo.str(), c.typed);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->command, c.shown) << c.typed;
    EXPECT_EQ(out->success, c.success) << c.typed << ": " << out->std_err;
    EXPECT_EQ(out->std_out, c.out) << c.typed;
  }
  auto alone = run_raw_command_blocking(repo.str(), "git");
  ASSERT_TRUE(alone.has_value());
  // The table has no column for standard error. This text shows that the answer came before any
  // run, not from a git that failed.
  EXPECT_EQ(alone->std_err, "nothing to run");
}

// There is no terminal for an editor: a command that wants one fails at once with git's own words
// about it, whatever editor the user configured, and changes nothing.
TEST(RunRawCommand, NeverWaitsForAnEditor) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // The second commit gives HEAD~1 something to name; with a single commit the rebase would fail
  // on the revision before it wanted an editor.
  repo.commit_file("b.txt", "b\n", "second");
  const std::string head = repo.head();
  testing::EditorTrap trap(repo);
  testing::TempDir marks;
  // An interactive rebase opens its list of steps with sequence.editor, which takes precedence
  // over the ordinary editor, so it needs a marker of its own beside the trap.
  const fs::path sequence_editor = marks.path() / "sequence-editor";
  testing::write_file(sequence_editor,
                      "#!/bin/sh\ntouch '" + (marks.path() / "ran").string() + "'\n");
  // Without the execute permission the script could not start, and a missing marker would prove
  // nothing.
  fs::permissions(sequence_editor, fs::perms::owner_all);
  repo.git({"config", "sequence.editor", sequence_editor.string()});
  const auto expect_editor_failure = [&](const char* typed) {
    auto run = run_raw_command_blocking(repo.str(), typed);
    // A failed assertion leaves only this lambda, so the loops below still go on to the next
    // command.
    ASSERT_TRUE(run) << run.error();
    EXPECT_FALSE(run->success) << typed;
    EXPECT_NE(run->std_err.find("editor"), std::string::npos) << typed << ": " << run->std_err;
  };
  // With a clean tree, then with a staged change.
  for (const char* typed : {"rebase -i HEAD~1", "tag -a v1"}) expect_editor_failure(typed);
  // The change is staged only after the rebase has been tried, since a rebase refuses an index
  // with uncommitted changes and would fail for that reason instead. The plain commit, in turn,
  // needs something staged to get as far as the editor.
  repo.write("a.txt", "changed\n");
  repo.git({"add", "a.txt"});
  for (const char* typed : {"commit", "commit --amend"}) expect_editor_failure(typed);
  EXPECT_FALSE(trap.fired());
  EXPECT_FALSE(fs::exists(marks.path() / "ran"));
  // An unchanged head rules out a finished rebase, commit or amend, and the empty tag list below
  // rules out the tag.
  EXPECT_EQ(repo.head(), head);
  EXPECT_EQ(repo.git({"tag"}), "");
}

TEST(RunRawCommand, AnswersThroughTheInvokeTool) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const Json args = {{"repoPath", repo.str()}, {"input", "rev-parse --abbrev-ref HEAD"}};
  auto out = testing::run_command({QUARVEL_INVOKE_PATH, "run_raw_command", args.dump()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  // The newline printed by git is escaped inside the "stdout" member; the bare one at the end
  // follows the JSON answer.
  EXPECT_EQ(out.out,
            "{\"command\":\"git rev-parse --abbrev-ref HEAD\",\"success\":true,"
            "\"stdout\":\"main\\n\",\"stderr\":\"\"}\n");

  // Leaving out "input" must end with exit code 1 and an error that names the absent argument,
  // unlike a blank input, which is answered normally.
  auto missing = testing::run_command(
      {QUARVEL_INVOKE_PATH, "run_raw_command", Json{{"repoPath", repo.str()}}.dump()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("input"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace quarvel
