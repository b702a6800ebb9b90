// The working-tree commands as the page reaches them: through the command table, by name, with
// JSON arguments, answered by the real quarvel-invoke program.
#include <gtest/gtest.h>

#include "git/commands/working_tree.h"
#include "json/json_out.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TempDir;
using testing::TestRepo;

// Runs each command as a separate process and compares its exit code and printed text with exact
// expectations. One test takes a single repository from opening to a second commit, so each step
// relies on the state the steps before it left. The other sends bad input from a table, expects
// exit code 1 with a fixed message for each row, then checks that the repository is unchanged.
struct Answer {
  int exit_code;
  std::string text;  // standard output when resolved, standard error when rejected
};

// The exit code picks the stream: 0 returns standard output, anything else standard error. The
// other stream is dropped, so text on standard error during a successful run goes unnoticed.
Answer invoke(const std::string& name, const Json& args) {
  auto out = testing::run_command({QUARVEL_INVOKE_PATH, name, args.dump()});
  return {out.exit_code, out.exit_code == 0 ? out.out : out.err};
}

TEST(WorktreeInvoke, RunsTheCommitTabEndToEnd) {
  TestRepo repo;
  repo.commit_file("my file.txt", "a\nb\nc\n", "first");
  repo.write("my file.txt", "a\nB\nc\n");
  const std::string r = repo.str();
  const std::string name = repo.path().filename().string();

  struct Step {
    std::string command;
    Json args;
    std::string answer;
  };
  const Step steps[] = {
      {"open_repo",
       {{"path", r}},
       "{\"name\":\"" + name + "\",\"path\":\"" + r + "\",\"current_branch\":\"main\"}\n"},
      {"status",
       {{"repoPath", r}},
       "[{\"path\":\"my file.txt\",\"staged\":false,\"status_label\":\"modified\","
       "\"path_lossy\":false}]\n"},
      {"file_hunks",
       {{"repoPath", r}, {"path", "my file.txt"}},
       "{\"hunks\":[\"@@ -1,3 +1,3 @@\\n a\\n-b\\n+B\\n c\"],\"whole_file_only\":false,"
       "\"staged\":false,\"whole_file_reason\":null,\"new_file\":false}\n"},
      {"stage_hunk_lines",
       {{"repoPath", r},
        {"path", "my file.txt"},
        {"hunkIndex", 0},
        {"lines", {3, 3}},
        {"hunk", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c"}},
       "null\n"},
      {"status",
       {{"repoPath", r}},
       "[{\"path\":\"my file.txt\",\"staged\":true,\"status_label\":\"modified (+ more "
       "unstaged)\",\"path_lossy\":false}]\n"},
      {"unstage_file", {{"repoPath", r}, {"path", "my file.txt"}}, "null\n"},
      {"stage_file", {{"repoPath", r}, {"path", "my file.txt"}}, "null\n"},
      {"check_git_identity",
       {{"repoPath", r}},
       "{\"name\":\"Test User\",\"email\":\"test@example.com\"}\n"},
  };
  for (const auto& step : steps) {
    auto answer = invoke(step.command, step.args);
    EXPECT_EQ(answer.exit_code, 0) << step.command << ": " << answer.text;
    EXPECT_EQ(answer.text, step.answer) << step.command;
  }

  // Kept out of the table because its answer carries the new commit's hash, which isn't known
  // beforehand. A failure ends the test here, since error text would not parse as JSON below.
  auto commit = invoke("commit", {{"repoPath", r}, {"message", "second"}});
  ASSERT_EQ(commit.exit_code, 0) << commit.text;
  const Json result = Json::parse(commit.text);
  EXPECT_TRUE(result["success"]);
  EXPECT_EQ(result["command"], "git commit -m second");
  EXPECT_EQ(result["data"]["after"], repo.head().substr(0, 7));
  // Shows that the full change was committed: with only one of the hunk's two lines staged, the
  // content would differ.
  EXPECT_EQ(repo.git({"show", "HEAD:my file.txt"}), "a\nB\nc\n");

  auto fingerprint = invoke("repo_fingerprint", {{"repoPath", r}});
  // HEAD, the branch and a digest of the rest (the refs, the status, the changed files' stamps).
  EXPECT_TRUE(fingerprint.text.starts_with("\"" + repo.head() + "|main|")) << fingerprint.text;
  // The program and this test process compute the fingerprint separately, so it must not depend on
  // anything that varies between processes. Parsing removes the JSON quotes first.
  EXPECT_EQ(Json::parse(fingerprint.text).get<std::string>(), *repo_fingerprint_blocking(r));
  auto changed = invoke("diff_name_status", {{"repoPath", r}, {"range", "HEAD~1..HEAD"}});
  EXPECT_EQ(changed.text, "[{\"path\":\"my file.txt\",\"status\":\"modified\"}]\n");
}

TEST(WorktreeInvoke, RejectsBadInputWithItsText) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // An existing folder that is no repository. It also serves as the clone's destination, leaving
  // the blank URL as the fault in that row.
  TempDir plain;
  const std::string r = repo.str();
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // The nested braces in "lines" build the object {"a":1}, not a list. The stage_hunk row
  // describes a change from a to b that was never made, so no current hunk matches it. "-R" is an
  // option to git diff, hence the refusal of a leading dash.
  const Case cases[] = {
      {"status", Json::object(),
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath\n"},
      {"stage_hunk_lines",
       {{"repoPath", r}, {"path", "a.txt"}, {"hunkIndex", 0}, {"lines", {{"a", 1}}}},
       "invalid args `lines` for command `stage_hunk_lines`: invalid type: map, expected a "
       "sequence\n"},
      {"file_diff",
       {{"repoPath", r}, {"path", "a.txt"}, {"staged", 1}},
       "invalid args `staged` for command `file_diff`: invalid type: integer `1`, expected a "
       "boolean\n"},
      {"open_repo", {{"path", plain.str()}}, "that folder isn't a git repository.\n"},
      {"open_repo", {{"path", ""}}, "no repository folder was given.\n"},
      {"clone_repo",
       {{"url", "  "}, {"destinationDir", plain.str()}},
       "enter a repository URL to clone.\n"},
      {"discard_file",
       {{"repoPath", r}, {"path", "../a.txt"}},
       "that path is outside the repository's working tree.\n"},
      {"stage_hunk",
       {{"repoPath", r}, {"path", "a.txt"}, {"hunkIndex", 0}, {"hunk", "@@ -1 +1 @@\n-a\n+b"}},
       "that change isn't there anymore, the file may have changed. refresh and try again.\n"},
      {"diff_name_status", {{"repoPath", r}, {"range", "-R"}}, "a range can't start with \"-\".\n"},
  };
  for (const auto& c : cases) {
    auto answer = invoke(c.command, c.args);
    EXPECT_EQ(answer.exit_code, 1) << c.command;
    EXPECT_EQ(answer.text, c.error) << c.command;
  }
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  // Porcelain status also lists untracked files, so empty output rules out stray files as well as
  // staged or edited ones.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace quarvel
