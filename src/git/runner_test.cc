#include "git/runner.h"

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "git/process.h"
#include "support/git_fixture.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::FakeGitOnPath;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestRepo;

// Waits for a condition, giving up after a generous limit.
template <class Pred>
bool eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A process that is gone or only waits to be reaped (a zombie) no longer runs.
bool process_runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

pid_t read_pid(const std::filesystem::path& file,
               std::chrono::seconds limit = std::chrono::seconds(10)) {
  pid_t pid = 0;
  eventually(
      [&] {
        std::ifstream f(file);
        return static_cast<bool>(f >> pid) && pid > 0;
      },
      limit);
  return pid;
}

struct DisplayCase {
  Args args;
  std::string shown;
};

TEST(DisplayCommand, QuotesOnlyWhatNeedsIt) {
  const DisplayCase cases[] = {
      {{}, "git"},
      {{"rev-list", "--count", "@{u}..HEAD"}, "git rev-list --count @{u}..HEAD"},
      {{"log", "--format=%H", "status", "--porcelain=v1"},
       "git log --format=%H status --porcelain=v1"},
      {{"commit", "-m", "fix the navbar"}, "git commit -m \"fix the navbar\""},
      {{"commit", "-m", ""}, "git commit -m \"\""},
      {{"add", "C:\\Users\\me\\repo"}, "git add \"C:\\\\Users\\\\me\\\\repo\""},
      {{"switch", "feature~1"}, "git switch \"feature~1\""},
      {{"switch", "fix(ui)"}, "git switch \"fix(ui)\""},
      // Backslashes are doubled first, then each double quote gets one backslash.
      {{"commit", "-m", "say \"hi\\\""}, "git commit -m \"say \\\"hi\\\\\\\"\""},
      {{"x\"y"}, "git \"x\\\"y\""},
      // Each of the eighteen characters forces quoting on its own.
      {{"a\"b"}, "git \"a\\\"b\""},
      {{"#"}, "git \"#\""},
      {{"$HOME"}, "git \"$HOME\""},
      {{"a&b"}, "git \"a&b\""},
      {{"it's"}, "git \"it's\""},
      {{"("}, "git \"(\""},
      {{")"}, "git \")\""},
      {{"*.txt"}, "git \"*.txt\""},
      {{"a;b"}, "git \"a;b\""},
      {{"<"}, "git \"<\""},
      {{">"}, "git \">\""},
      {{"what?"}, "git \"what?\""},
      {{"[x]"}, "git \"[x]\""},
      {{"a\\b"}, "git \"a\\\\b\""},
      {{"`id`"}, "git \"`id`\""},
      {{"a|b"}, "git \"a|b\""},
      {{"~"}, "git \"~\""},
      // None of these does.
      {{"100%+,-./:=@^{}!"}, "git 100%+,-./:=@^{}!"},
      {{"a\x01"
        "b\x7f"},
       "git a\x01"
       "b\x7f"},
      {{"héllo→wörld"}, "git héllo→wörld"},
      // White space, ASCII and Unicode.
      {{"a\tb"}, "git \"a\tb\""},
      {{"a\nb"}, "git \"a\nb\""},
      {{"a\rb"}, "git \"a\rb\""},
      {{"a\x0b"
        "b"},
       "git \"a\x0b"
       "b\""},
      {{"a\x0c"
        "b"},
       "git \"a\x0c"
       "b\""},
      {{"a\u0085b"}, "git \"a\u0085b\""},
      {{"a\u00a0b"}, "git \"a\u00a0b\""},
      {{"a\u1680b"}, "git \"a\u1680b\""},
      {{"a\u2000b"}, "git \"a\u2000b\""},
      {{"a\u200ab"}, "git \"a\u200ab\""},
      {{"a\u2028b"}, "git \"a\u2028b\""},
      {{"a\u2029b"}, "git \"a\u2029b\""},
      {{"a\u202fb"}, "git \"a\u202fb\""},
      {{"a\u205fb"}, "git \"a\u205fb\""},
      {{"a\u3000b"}, "git \"a\u3000b\""},
      // Close to white space but not: zero-width space, U+200B.
      {{"a\u200bb"}, "git a\u200bb"},
      // Bytes that only look like a white-space sequence are not one.
      {{"a\xe2\x80"}, "git a\xe2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_command(c.args), c.shown) << ::testing::PrintToString(c.args);
  }
}

TEST(RunGit, PassesDashCThePathAndEachArgumentAsItsOwnWordWithTheFixedEnvironment) {
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
  ScopedEnv ssh("GIT_SSH_COMMAND", "ssh -v");
  ScopedEnv kept("QUARVEL_TEST_KEPT", "kept value");
  FakeGitOnPath fake(
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
      "printf 'prompt=%s\\nssh=%s\\nkept=%s\\n' \"$GIT_TERMINAL_PROMPT\" \"$GIT_SSH_COMMAND\" "
      "\"$QUARVEL_TEST_KEPT\"\n"
      "printf 'cwd=%s\\n' \"$(pwd -P)\" >&2\n");
  TempDir repo;
  auto out = run_git(repo.str(), {"commit", "-m", "two words", "", "$(touch pwned)", "a;b"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->std_out,
            "[-C]\n[" + repo.str() +
                "]\n[commit]\n[-m]\n[two words]\n[]\n[$(touch pwned)]\n[a;b]\n"
                "prompt=0\nssh=ssh -o BatchMode=yes -o ConnectTimeout=10\nkept=kept value\n");
  // The working folder is left as it is: git finds the repository through -C.
  EXPECT_EQ(out->std_err, "cwd=" + std::filesystem::current_path().string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "pwned"));
}

TEST(RunGit, ReportsExitCodesAndKeepsOutputUntrimmed) {
  struct Case {
    std::string script;
    bool success;
  };
  const Case cases[] = {
      {"printf ' out \\n\\n'; printf ' err \\n' >&2; exit 0", true},
      {"printf ' out \\n\\n'; printf ' err \\n' >&2; exit 1", false},
      {"printf ' out \\n\\n'; printf ' err \\n' >&2; exit 128", false},
      {"printf ' out \\n\\n'; printf ' err \\n' >&2; kill -TERM $$", false},
  };
  TempDir repo;
  for (const auto& c : cases) {
    FakeGitOnPath fake("#!/bin/sh\n" + c.script + "\n");
    auto out = run_git(repo.str(), {"status"});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->success, c.success) << c.script;
    EXPECT_EQ(out->std_out, " out \n\n") << c.script;
    EXPECT_EQ(out->std_err, " err \n") << c.script;
  }
}

TEST(MustSucceed, PassesASuccessOnAndTurnsEveryFailureIntoItsReason) {
  struct Case {
    std::string script;
    std::optional<std::string> error;  // none: the run's own output comes back
  };
  const Case cases[] = {
      {"printf ' out \\n'; printf ' warn \\n' >&2; exit 0", std::nullopt},
      {"printf 'out\\n'; printf 'fatal: no\\n' >&2; exit 128", "fatal: no\n"},
      {"printf 'nothing to commit\\n'; printf ' \\n' >&2; exit 1", "nothing to commit\n"},
      {"exit 3", "git exited with status 3 and printed nothing."},
      {"kill -KILL $$", "git was ended by signal 9 and printed nothing."},
      // What git printed before it was ended is not its reason.
      {"printf 'Enumerating objects: 3, done.\\n' >&2; kill -KILL $$",
       "git was ended by signal 9 before it finished. what it printed until then:\n"
       "Enumerating objects: 3, done.\n"},
      {"printf 'partial output\\n'; kill -TERM $$",
       "git was ended by signal 15 before it finished. what it printed until then:\n"
       "partial output\n"},
  };
  TempDir repo;
  for (const auto& c : cases) {
    FakeGitOnPath fake("#!/bin/sh\n" + c.script + "\n");
    auto out = must_succeed(run_git(repo.str(), {"status"}));
    if (!c.error) {
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(out->std_out, " out \n");
      EXPECT_EQ(out->std_err, " warn \n");
    } else {
      ASSERT_FALSE(out) << c.script;
      EXPECT_EQ(out.error(), *c.error) << c.script;
    }
  }
  // A run that never started keeps the runner's own text.
  auto refused = must_succeed(run_git("relative", {"status"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the repository folder must be an absolute path.");
}

TEST(RunGit, RunsRealGitInTheRepository) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  auto out = run_git(repo.str(), {"rev-parse", "--show-toplevel"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->std_out, repo.str() + "\n");

  auto failed = run_git(repo.str(), {"rev-parse", "--verify", "no-such-branch"});
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_FALSE(failed->success);
  EXPECT_NE(failed->std_err.find("fatal"), std::string::npos) << failed->std_err;
}

TEST(RunGit, DecodesInvalidUtf8Leniently) {
  FakeGitOnPath fake("#!/bin/sh\nprintf 'a\\377b\\303(\\n'\nprintf '\\355\\240\\200x\\n' >&2\n");
  TempDir repo;
  auto out = run_git(repo.str(), {"log"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->std_out, "a\uFFFDb\uFFFD(\n");
  EXPECT_EQ(out->std_err, "\uFFFD\uFFFD\uFFFDx\n");
}

// A run that hands out its lines while git prints them hands out the lines of the whole output,
// decoded as the whole output is: megabytes that come in many pieces, lines cut between pieces,
// characters of several bytes and bytes that are no UTF-8 wherever a piece may end, empty lines,
// and a last line without a line feed. A reader that fails makes the run's error.
TEST(RunGit, HandsOutTheLinesOfTheWholeOutputWhileGitPrints) {
  TestRepo repo;
  std::string stream;
  // Each subject longer than git writes at once, so that lines are cut wherever git's writes end.
  for (int i = 1; i <= 300; ++i) {
    std::string message = std::to_string(i) + " ";
    for (int k = 0; k < 1200; ++k) {
      message += k % 3 == 0 ? "caf\xc3\xa9 " : k % 3 == 1 ? "\xe6\xbc\xa2\xff " : "\xc3 ";
    }
    stream += "commit refs/heads/main\ncommitter Ada <a@example.com> " +
              std::to_string(1'700'000'000 + i) + " +0000\ndata " + std::to_string(message.size()) +
              "\n" + message + "\n\n";
  }
  const auto imported =
      testing::run_command({"git", "-C", repo.str(), "fast-import", "--quiet"}, {}, stream);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  for (const char* format : {"--format=%s%n%n%an", "--pretty=format:%H%x00%s"}) {
    std::vector<std::string> lines;
    auto out = run_git_bounded_by_line(repo.str(), {"log", "main", format}, MAX_GIT_OUTPUT_BYTES,
                                       std::nullopt, DEFAULT_GIT_TIMEOUT_SECS,
                                       [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->success) << out->std_err;
    EXPECT_GT(out->std_out.size(), std::size_t{1} << 20) << format;
    const std::vector<std::string_view> whole = split_lines(out->std_out);
    EXPECT_EQ(lines, std::vector<std::string>(whole.begin(), whole.end())) << format;
  }
  // A reader that throws, whatever it throws, is told nothing more, and the run fails: a run that
  // passed would have its reader take part of the output for the whole.
  struct Throw {
    std::function<void()> raise;
    const char* error;
  };
  const Throw throws[] = {
      {[] { throw std::runtime_error("no room"); },
       "quarvel: git's output could not be read: no room"},
      {[] { throw 42; }, "quarvel: git's output could not be read."},
  };
  for (const Throw& thrown : throws) {
    int told = 0;
    auto failed =
        run_git_bounded_by_line(repo.str(), {"log", "main", "--format=%s"}, MAX_GIT_OUTPUT_BYTES,
                                std::nullopt, DEFAULT_GIT_TIMEOUT_SECS, [&](std::string_view) {
                                  if (++told == 3) thrown.raise();
                                });
    ASSERT_FALSE(failed) << thrown.error;
    EXPECT_EQ(failed.error(), thrown.error);
    EXPECT_EQ(told, 3) << thrown.error;
  }
}

TEST(RunGit, CollectsSeveralMegabytesOnBothStreams) {
  // Both streams far beyond a pipe's buffer, written interleaved: a run that drained them one after
  // the other would stall.
  FakeGitOnPath fake(
      "#!/bin/sh\n"
      "i=0\n"
      "while [ $i -lt 40 ]; do\n"
      "  head -c 100000 /dev/zero | tr '\\0' 'o'\n"
      "  head -c 100000 /dev/zero | tr '\\0' 'e' >&2\n"
      "  i=$((i+1))\n"
      "done\n");
  TempDir repo;
  auto out = run_git(repo.str(), {"log"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->std_out, std::string(4000000, 'o'));
  EXPECT_EQ(out->std_err, std::string(4000000, 'e'));
}

TEST(RunGit, WritesInputAndClosesIt) {
  FakeGitOnPath fake("#!/bin/sh\ncat\n");
  TempDir repo;
  std::string patch;
  for (int i = 0; i < 100000; ++i) patch += "line " + std::to_string(i) + "\n";
  auto out = run_git(repo.str(), {"apply", "--cached", "-"}, patch);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->std_out, patch);
}

TEST(RunGit, InputToACommandThatExitsWithoutReadingIsNoFailure) {
  FakeGitOnPath fake("#!/bin/sh\necho done\n");
  TempDir repo;
  // Much more than a pipe holds, so the writer meets a closed pipe.
  const std::string input(8 * 1024 * 1024, 'x');
  for (int i = 0; i < 3; ++i) {
    auto out = run_git(repo.str(), {"apply"}, input);
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->success);
    EXPECT_EQ(out->std_out, "done\n");
  }
}

TEST(RunGit, StandardInputIsTheNullDeviceWithoutInput) {
  FakeGitOnPath fake("#!/bin/sh\nreadlink /proc/self/fd/0\ncat\necho end\n");
  TempDir repo;
  auto out = run_git(repo.str(), {"status"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->std_out, "/dev/null\nend\n");
}

TEST(RunGit, TimeOutEndsTheRunWithTheFixedMessage) {
  FakeGitOnPath fake("#!/bin/sh\necho partial output\necho partial error >&2\nexec sleep 60\n");
  TempDir repo;
  auto out = run_git(repo.str(), {"pull"}, std::nullopt, 1);
  ASSERT_TRUE(out) << out.error();
  EXPECT_FALSE(out->success);
  EXPECT_EQ(out->std_out, "");
  EXPECT_EQ(out->std_err, GIT_TIMEOUT_MESSAGE);
  EXPECT_EQ(GIT_TIMEOUT_MESSAGE.size(), 93u);
}

// A shell script run by the process layer with a time-out of one second that starts to count once
// `ready` holds (the script has set up what the test is about): a loaded machine may take longer
// than the time-out to get there.
ProcessOutput run_script_timed_out_after(const std::string& script,
                                         const std::function<void()>& ready) {
  ProcessSpec spec;
  spec.program = "sh";
  spec.args = {"-c", script};
  spec.timeout_secs = 1;
  spec.before_timeout = ready;
  auto result = run_process(spec);
  if (auto* error = std::get_if<ProcessError>(&result)) {
    ADD_FAILURE() << "the script did not run: " << error->message;
    return {};
  }
  return std::get<ProcessOutput>(result);
}

TEST(RunProcess, TimeOutEndsTheChildsWholeProcessGroup) {
  TempDir scratch;
  const auto pid_file = scratch.path() / "grandchild.pid";
  pid_t grandchild = 0;
  const auto out =
      run_script_timed_out_after("sleep 60 &\necho $! > '" + pid_file.string() + "'\nwait\n",
                                 [&] { grandchild = read_pid(pid_file, std::chrono::minutes(5)); });
  EXPECT_TRUE(out.timed_out);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(eventually([&] { return !process_runs(grandchild); }))
      << "grandchild " << grandchild << " survived the time-out";
  if (process_runs(grandchild)) ::kill(grandchild, SIGKILL);
}

TEST(TimeOutPolicy, QueriesLocalWritesAndNetworkRunsAreToldApart) {
  using K = GitRunKind;
  struct Case {
    Args args;
    K kind;
  };
  const Case cases[] = {
      {{"status", "--porcelain"}, K::query},
      {{"--no-optional-locks", "status", "--porcelain=v1", "-z"}, K::query},
      {{"-c", "diff.noprefix=false", "--literal-pathspecs", "diff", "--no-color", "--", "a"},
       K::query},
      {{"log", "--format=%H"}, K::query},
      {{"rev-parse", "HEAD"}, K::query},
      {{"config", "user.name"}, K::query},
      {{"config", "--get", "user.name"}, K::query},
      {{"symbolic-ref", "HEAD"}, K::query},
      {{"stash", "list"}, K::query},
      {{"reflog", "show", "--format=%H", "HEAD"}, K::query},
      {{"remote"}, K::query},
      {{"merge-tree", "--write-tree", "a", "b"}, K::query},
      {{"checkout", "main", "--"}, K::local_write},
      {{"-c", "core.editor=true", "commit", "--no-edit"}, K::local_write},
      {{"commit", "-F", "-"}, K::local_write},
      {{"merge", "--abort"}, K::local_write},
      {{"rebase", "--continue"}, K::local_write},
      {{"reset", "--hard", "HEAD"}, K::local_write},
      {{"stash", "push"}, K::local_write},
      {{"stash"}, K::local_write},
      {{"apply", "--cached"}, K::local_write},
      {{"config", "user.name", "someone"}, K::local_write},
      {{"symbolic-ref", "HEAD", "refs/heads/x"}, K::local_write},
      {{"branch", "--set-upstream-to=origin/x", "x"}, K::local_write},
      {{"remote", "add", "origin", "u"}, K::local_write},
      {{"gc"}, K::local_write},
      {{"no-such-subcommand"}, K::local_write},
      {{"pull", "--no-rebase"}, K::network},
      {{"push", "--force-with-lease"}, K::network},
      {{"fetch", "origin"}, K::network},
      {{"ls-remote", "--exit-code", "origin"}, K::network},
      {{"remote", "update"}, K::network},
      {{"-C", "/x", "clone", "u", "d"}, K::network},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(git_run_kind(c.args), c.kind) << display_command(c.args);
    const std::uint64_t secs = git_timeout_secs(c.args, DEFAULT_GIT_TIMEOUT_SECS);
    EXPECT_EQ(secs,
              c.kind == K::local_write ? LOCAL_WRITE_GIT_TIMEOUT_SECS : DEFAULT_GIT_TIMEOUT_SECS)
        << display_command(c.args);
    // A time-out the caller chose is kept.
    EXPECT_EQ(git_timeout_secs(c.args, 7), 7u) << display_command(c.args);
    EXPECT_EQ(git_timeout_secs(c.args, NETWORK_GIT_TIMEOUT_SECS), NETWORK_GIT_TIMEOUT_SECS);
  }
  EXPECT_EQ(local_timeout_text(20),
            "quarvel: timed out waiting for git. it ran longer than 20 seconds and was stopped.");
}

// A timed-out child is asked to stop first, so that it removes what it holds (git its lock
// files); one that ignores the request is killed once the grace period is over. Each script's
// time-out counts from when it has set up how it takes the request (its lock file is made once its
// trap is set; the stubborn one writes its id once it ignores the request).
TEST(RunProcess, TimeOutStopsPolitelyThenHard) {
  TempDir scratch;
  const auto lock = scratch.path() / "index.lock";
  auto started = std::chrono::steady_clock::now();
  auto out = run_script_timed_out_after(
      "trap \"rm -f '" + lock.string() + "'; exit 143\" TERM\ntouch '" + lock.string() +
          "'\nsleep 60 &\nwait\n",
      [&] {
        EXPECT_TRUE(
            eventually([&] { return std::filesystem::exists(lock); }, std::chrono::minutes(5)));
        started = std::chrono::steady_clock::now();
      });
  EXPECT_TRUE(out.timed_out);
  EXPECT_FALSE(std::filesystem::exists(lock)) << "the child had no chance to clean up";
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(1) + std::chrono::milliseconds(kStopGraceMs));

  const auto pid_file = scratch.path() / "stubborn.pid";
  pid_t child = 0;
  out = run_script_timed_out_after(
      "trap '' TERM\necho $$ > '" + pid_file.string() + "'\nwhile :; do sleep 0.2; done\n", [&] {
        child = read_pid(pid_file, std::chrono::minutes(5));
        started = std::chrono::steady_clock::now();
      });
  EXPECT_TRUE(out.timed_out);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::seconds(1) + std::chrono::milliseconds(kStopGraceMs) -
                      std::chrono::milliseconds(100));
  EXPECT_LT(took, std::chrono::seconds(1) + std::chrono::milliseconds(kStopGraceMs) +
                      std::chrono::seconds(3));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(eventually([&] { return !process_runs(child); }));
}

// The real fault: a checkout behind a slow smudge filter stopped by its time-out left
// .git/index.lock behind, and every later write failed. Stopped politely, git removes it.
TEST(RunGit, ATimedOutCheckoutLeavesNoLockBehind) {
  TestRepo repo;
  repo.commit_file("base.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "slow"});
  repo.write(".gitattributes", "*.dat filter=slow\n");
  for (int i = 0; i < 8; ++i) repo.write("f" + std::to_string(i) + ".dat", "data\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "files behind a filter"});
  repo.git({"checkout", "-q", "main"});
  repo.git({"config", "filter.slow.smudge", "sleep 1; cat"});
  repo.git({"config", "filter.slow.clean", "cat"});

  auto out = run_git(repo.str(), {"checkout", "slow", "--"}, std::nullopt, 2);
  ASSERT_TRUE(out) << out.error();
  EXPECT_FALSE(out->success);
  EXPECT_EQ(out->std_err, local_timeout_text(2));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "index.lock"));
  // The repository takes writes again.
  repo.git({"config", "--unset", "filter.slow.smudge"});
  auto again = run_git(repo.str(), {"checkout", "-f", "slow", "--"});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->success) << again->std_err;
  EXPECT_EQ(repo.read("f7.dat"), "data\n");
}

// Output past a run's bound is read and dropped: the child runs to its end (a write is never cut
// off for talking too much), the kept part is the bound, and the answer says it is too large. A
// query asked to stop is stopped as soon as it passes the bound.
TEST(RunGit, OutputPastTheBoundIsDroppedAndReported) {
  ProcessSpec spec;
  spec.program = "sh";
  spec.args = {"-c", "head -c 20000000 /dev/zero; head -c 3000000 /dev/zero >&2; echo done >&2"};
  spec.max_output_bytes = std::size_t{1} << 20;
  auto result = run_process(spec);
  auto* out = std::get_if<ProcessOutput>(&result);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_EQ(out->out.size(), spec.max_output_bytes);
  EXPECT_EQ(out->err.size(), spec.max_output_bytes);
  EXPECT_TRUE(out->out_over_limit);
  EXPECT_TRUE(out->err_over_limit);

  spec.args = {"-c", "exec yes"};
  spec.stop_when_over_limit = true;
  spec.timeout_secs = 30;
  const auto started = std::chrono::steady_clock::now();
  result = run_process(spec);
  out = std::get_if<ProcessOutput>(&result);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->out_over_limit);
  EXPECT_FALSE(out->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  FakeGitOnPath fake("#!/bin/sh\nexec yes\n");
  TempDir repo;
  auto bounded = run_git_bounded(repo.str(), {"diff"}, std::size_t{2} << 20);
  ASSERT_TRUE(bounded) << bounded.error();
  EXPECT_TRUE(bounded->too_large);
  EXPECT_FALSE(bounded->success);
  EXPECT_EQ(bounded->std_out, "");
  EXPECT_EQ(bounded->std_err, "quarvel: git printed more than 2 MB, more than quarvel reads.");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARVEL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARVEL_UNDER_SANITIZER 1
#endif
#endif

// The attack: 300 MB of output under a memory limit ended the whole program (std::bad_alloc thrown
// in a reader thread). Bounded, the run answers too large and the program lives on.
TEST(RunGit, HugeOutputUnderAMemoryLimitEndsNothing) {
#ifdef QUARVEL_UNDER_SANITIZER
  GTEST_SKIP() << "a sanitizer's own memory does not fit under an address-space limit";
#else
  FakeGitOnPath fake("#!/bin/sh\nhead -c 300000000 /dev/zero\n");
  TempDir repo;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = rlim_t{768} << 20;
        ::setrlimit(RLIMIT_AS, &limit);
        auto out = run_git(repo.str(), {"show"});
        std::printf("sizes capped: 300000000 bytes of output under a 768 MB memory limit, %s\n",
                    out && out->too_large ? "answered too large" : "not bounded");
        std::fflush(stdout);
        std::_Exit(out && out->too_large ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

TEST(RunGit, AnExitedChildWhoseOffspringHoldsItsOutputOpenStillReturns) {
  TempDir scratch;
  const auto pid_file = scratch.path() / "straggler.pid";
  // The background sleep keeps the output pipe open after the child itself has exited.
  FakeGitOnPath fake("#!/bin/sh\nsleep 60 &\necho $! > '" + pid_file.string() +
                     "'\necho finished\n");
  TempDir repo;
  auto out = run_git(repo.str(), {"gc"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->success);
  EXPECT_EQ(out->std_out, "finished\n");
  const pid_t straggler = read_pid(pid_file);
  ASSERT_GT(straggler, 0);
  EXPECT_TRUE(eventually([&] { return !process_runs(straggler); }));
  if (process_runs(straggler)) ::kill(straggler, SIGKILL);
}

TEST(RunGit, ReportsAGitThatCannotBeStarted) {
  TempDir empty;
  ScopedEnv path("PATH", empty.str());
  TempDir repo;
  auto out = run_git(repo.str(), {"status"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "failed to run git: No such file or directory (os error 2)");
}

TEST(RunGit, RefusesAnEmptyOrRelativeRepositoryPathBeforeGitRuns) {
  TempDir scratch;
  const auto marker = scratch.path() / "ran";
  FakeGitOnPath fake("#!/bin/sh\ntouch '" + marker.string() + "'\n");
  const std::pair<std::string, std::string> cases[] = {
      {"", "no repository folder was given."},
      {"repo", "the repository folder must be an absolute path."},
      {"./repo", "the repository folder must be an absolute path."},
      {"../repo", "the repository folder must be an absolute path."},
  };
  for (const auto& [path, error] : cases) {
    auto out = run_git(path, {"status"});
    ASSERT_FALSE(out) << path;
    EXPECT_EQ(out.error(), error) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

std::string availability_json(const GitAvailability& availability) {
  JsonOut out;
  write_json(out, availability);
  return out.take();
}

TEST(CheckGitAvailable, ReadsTheVersionLineOfTheRealGit) {
  const GitAvailability availability = check_git_available_blocking();
  EXPECT_TRUE(availability.available);
  ASSERT_TRUE(availability.version);
  EXPECT_EQ(availability.version->rfind("git version ", 0), 0u) << *availability.version;
  EXPECT_NE(availability.version->back(), '\n');
  EXPECT_EQ(availability_json(availability),
            "{\"available\":true,\"version\":\"" + *availability.version + "\"}");
}

TEST(CheckGitAvailable, RunsGitPlainlyAndTrimsItsOutput) {
  // No -C, none of the runner's variables.
  FakeGitOnPath fake(
      "#!/bin/sh\nprintf ' \\n git version 9.9 [%s] %s|%s \\n\\n' \"$*\" \"$GIT_TERMINAL_PROMPT\" "
      "\"$GIT_SSH_COMMAND\"\n");
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", "inherited");
  const GitAvailability availability = check_git_available_blocking();
  EXPECT_TRUE(availability.available);
  EXPECT_EQ(availability.version, "git version 9.9 [--version] inherited|");
}

TEST(CheckGitAvailable, ReadsAsUnavailableWhenGitIsMissingOrFails) {
  {
    TempDir empty;
    ScopedEnv path("PATH", empty.str());
    const GitAvailability availability = check_git_available_blocking();
    EXPECT_FALSE(availability.available);
    EXPECT_FALSE(availability.version);
    EXPECT_EQ(availability_json(availability), "{\"available\":false,\"version\":null}");
  }
  {
    FakeGitOnPath fake("#!/bin/sh\necho git version 1.0\nexit 3\n");
    const GitAvailability availability = check_git_available_blocking();
    EXPECT_FALSE(availability.available);
    EXPECT_FALSE(availability.version);
  }
}

}  // namespace
}  // namespace quarvel
