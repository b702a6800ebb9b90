// build/quarvel-invoke end to end: the real dispatcher, runtime and threads behind a command line.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::CommandOutput;
using testing::run_command;
using testing::TempDir;

// Runs the built tool as a child process and judges it by its exit code and two output streams
// alone. Exit code 0 goes with an answer on standard output, 1 with a command's rejection on
// standard error, and 2 with a command line the tool refuses. Most tests go through invoke, which
// puts the tool's path before the arguments; the last builds its own command line to change PATH.
CommandOutput invoke(std::vector<std::string> args) {
  args.insert(args.begin(), QUARVEL_INVOKE_PATH);
  return run_command(args);
}

TEST(InvokeTool, PrintsTheAnswerOnStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"check_git_available"},
                                                                {"check_git_available", "{}"},
                                                                {"check_git_available", "[1]"}}) {
    const auto r = invoke(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the version number open.
    EXPECT_EQ(r.out.rfind("{\"available\":true,\"version\":\"git version ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    // The first newline is also the last character, so the answer is exactly one line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    EXPECT_EQ(r.err, "");
  }
}

TEST(InvokeTool, PrintsARejectionOnStandardErrorAndExitsWithOne) {
  // Only the capital C differs from the real name, so this pins case-sensitive lookup.
  const auto r = invoke({"Check_git_available"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Command Check_git_available not found\n");
}

TEST(InvokeTool, PassesTheArgumentsToTheEntryAsTheyStand) {
  const auto missing = invoke({"status"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "invalid args `repoPath` for command `status`: command status missing required key "
            "repoPath\n");
  // -1 is valid JSON, so the command's own type check rejects it with 1, not 2.
  const auto wrong = invoke({"commit_graph", R"({"repoPath":"/x","limit":-1})"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(
      wrong.err,
      "invalid args `limit` for command `commit_graph`: invalid value: integer `-1`, expected "
      "u64\n");
}

TEST(InvokeTool, RefusesAMalformedCommandLine) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {
               "check_git_available",
               "{",
           },
           {"check_git_available", "{}", "extra"},
           // A number the JSON reader refuses as out of range answers its refusal, no abort.
           {"commit_graph", R"({"repoPath":"/r","limit":1e400})"},
           {"commit_graph", R"({"repoPath":"/r","limit":-1e400})"}}) {
    const auto r = invoke(args);
    EXPECT_EQ(r.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  // 1e400 is beyond the largest double, about 1.8e308; the loop only required some error text.
  const auto overflow = invoke({"commit_graph", R"({"repoPath":"/r","limit":1e400})"});
  EXPECT_EQ(overflow.err.rfind("quarvel-invoke: the arguments are not JSON: ", 0), 0u)
      << overflow.err;
  EXPECT_NE(overflow.err.find("number overflow"), std::string::npos) << overflow.err;
}

TEST(InvokeTool, AnswersUnavailableWithoutGitOnThePath) {
  TempDir empty;
  // env changes PATH for the child alone, leaving the test process's own untouched.
  const auto r = run_command(
      {"/usr/bin/env", "PATH=" + empty.str(), QUARVEL_INVOKE_PATH, "check_git_available"});
  // Missing git is an ordinary answer, not a rejection, hence exit code 0.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\"available\":false,\"version\":null}\n");
}

}  // namespace
}  // namespace quarvel
