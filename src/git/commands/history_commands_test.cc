// The merge, rebase, revert, reset, conflict and remote commands as the page reaches them: by name
// through the dispatcher, with camelCase keys, answered as JSON or rejected with a text.
#include <gtest/gtest.h>

#include "json/json_out.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TestRepo;

// The arguments travel as one JSON text, and the result carries the exit code and both output
// streams, so the tests can compare whole answers, including the trailing newline.
testing::CommandOutput invoke(const std::string& name, const Json& args) {
  return testing::run_command({QUARVEL_INVOKE_PATH, name, args.dump()});
}

// Each row leaves out just one required key, so the error must name that key and no other. A
// command that looked for an earlier key under a different name would report that name instead.
// For example, reset_to_commit gets repoPath and targetHash and has to complain about mode.
TEST(HistoryCommands, EachNameDecodesItsKeysInOrder) {
  TestRepo repo;
  const std::string path = repo.str();
  struct Case {
    const char* name;
    Json args;            // every key but the last one of the row
    const char* missing;  // the last key of the row
  };
  const Case cases[] = {
      {"merge_preview", {{"repoPath", path}}, "target"},
      {"merge_branch", {{"repoPath", path}}, "target"},
      {"continue_merge", Json::object(), "repoPath"},
      {"abort_merge", Json::object(), "repoPath"},
      {"rebase_preflight", {{"repoPath", path}}, "target"},
      {"rebase_branch", {{"repoPath", path}}, "target"},
      {"rebase_status", Json::object(), "repoPath"},
      {"continue_rebase", Json::object(), "repoPath"},
      {"abort_rebase", Json::object(), "repoPath"},
      {"revert_to_commit", {{"repoPath", path}}, "target"},
      {"revert_preflight", {{"repoPath", path}}, "target"},
      {"continue_revert", Json::object(), "repoPath"},
      {"abort_revert", Json::object(), "repoPath"},
      {"reset_preflight", {{"repoPath", path}}, "targetHash"},
      {"reset_to_commit", {{"repoPath", path}, {"targetHash", "HEAD"}}, "mode"},
      {"hard_reset_to", {{"repoPath", path}}, "targetHash"},
      {"uncommit_to", {{"repoPath", path}}, "targetHash"},
      {"conflicted_files", Json::object(), "repoPath"},
      {"has_conflict_markers", {{"repoPath", path}}, "path"},
      {"pull", Json::object(), "repoPath"},
      {"push", Json::object(), "repoPath"},
      {"force_push", Json::object(), "repoPath"},
  };
  for (const auto& c : cases) {
    auto out = invoke(c.name, c.args);
    EXPECT_EQ(out.exit_code, 1) << c.name;
    EXPECT_EQ(out.err, std::string("invalid args `") + c.missing + "` for command `" + c.name +
                           "`: command " + c.name + " missing required key " + c.missing + "\n");
  }
  // All three keys are present here, so the integer is the only fault: a value of the wrong type
  // gets its own text, distinct from that of a missing key.
  auto typed = invoke("reset_to_commit", {{"repoPath", path}, {"targetHash", 7}, {"mode", "soft"}});
  EXPECT_EQ(typed.err,
            "invalid args `targetHash` for command `reset_to_commit`: invalid type: integer `7`, "
            "expected a string\n");
}

// The calls build on each other: the merge leaves the repository paused, the queries read that
// state, and the abort ends it, so their order matters.
TEST(HistoryCommands, AConflictCycleThroughTheDispatcher) {
  TestRepo repo;
  repo.commit_file("notes.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit_file("notes.txt", "theirs\n", "theirs");
  repo.git({"checkout", "-q", "main"});
  // Both branches now rewrite the single line they share from the base commit, which makes the
  // merge conflict for certain.
  repo.commit_file("notes.txt", "ours\n", "ours");
  const Json at_repo = {{"repoPath", repo.str()}};

  auto merged = invoke("merge_branch", {{"repoPath", repo.str()}, {"target", "other"}});
  EXPECT_EQ(merged.out,
            R"({"success":false,"auth_error":false,"network_error":false,"conflict":true,)"
            R"("non_fast_forward":false,"raw_stderr":null,)"
            R"("data":{"branch":"main","files":["notes.txt"],"target":"other"},)"
            R"("command":"git merge --no-edit other"})"
            "\n");
  EXPECT_EQ(invoke("conflicted_files", at_repo).out, "[\"notes.txt\"]\n");
  EXPECT_EQ(invoke("has_conflict_markers", {{"repoPath", repo.str()}, {"path", "notes.txt"}}).out,
            "true\n");
  // A path outside the repository is rejected with a text; a plain false would look like a file
  // without markers.
  auto outside =
      invoke("has_conflict_markers", {{"repoPath", repo.str()}, {"path", "/etc/passwd"}});
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(outside.err, "that path is outside the repository's working tree.\n");
  // A paused merge must not be mistaken for a rebase under way.
  EXPECT_EQ(invoke("rebase_status", at_repo).out,
            "{\"in_progress\":false,\"current\":0,\"total\":0}\n");
  // No discardFiles is needed: notes.txt is left conflicted by the merge itself, so
  // changes_since_pause does not count it, the list to confirm is empty and the abort runs.
  EXPECT_EQ(invoke("abort_merge", at_repo).out, "null\n");
  EXPECT_EQ(invoke("conflicted_files", at_repo).out, "[]\n");
  // With no merge paused, the check finds nothing to confirm and git's own abort fails. Only the
  // MERGE_HEAD part of its message is compared, not its full wording.
  auto again = invoke("abort_merge", at_repo);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("MERGE_HEAD"), std::string::npos) << again.err;

  auto option = invoke("merge_preview", {{"repoPath", repo.str()}, {"target", "--help"}});
  EXPECT_EQ(option.exit_code, 1);
  EXPECT_EQ(option.err, "target can't start with \"-\".\n");
}

// The user's automatic stash (merge.autoStash, rebase.autoStash) would stash an uncommitted change
// to a file the incoming commit changes, run, and put the change back conflicted while git answers
// success. Each command is refused as git refuses it without one, the change where it was.
TEST(HistoryCommands, AnAutomaticStashNeverLeavesTheChangeConflictedBehindASuccess) {
  struct Case {
    const char* command;
    const char* setting;
  };
  const Case cases[] = {
      {"merge_branch", "merge.autoStash"},
      {"rebase_branch", "rebase.autoStash"},
      {"pull", "merge.autoStash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Fresh repositories for each case keep the setting and the uncommitted change of one command
    // from reaching the next.
    TestRepo remote(true);
    TestRepo repo;
    repo.commit_file("notes.txt", "base\n", "base");
    repo.git({"remote", "add", "origin", remote.str()});
    // Setting the upstream matters for the pull case, which is given no target.
    repo.git({"push", "-q", "-u", "origin", "main"});
    repo.git({"checkout", "-q", "-b", "other"});
    repo.commit_file("notes.txt", "theirs\n", "theirs");
    // The remote's main moves to the commit on other, so pull brings in the same change to
    // notes.txt as the cases that name other.
    repo.git({"push", "-q", "origin", "other:main"});
    repo.git({"checkout", "-q", "main"});
    // This commit makes main diverge, so a merge can't simply fast-forward and a rebase has a
    // commit to replay. It touches another file, leaving the uncommitted edit as the only
    // collision.
    repo.commit_file("mine.txt", "m\n", "mine");
    repo.write("notes.txt", "my change\n");
    repo.git({"config", c.setting, "true"});
    const std::string head = repo.head();

    Json args = {{"repoPath", repo.str()}};
    if (std::string(c.command) != "pull") args["target"] = "other";
    auto answered = invoke(c.command, args);
    // The refusal arrives as a result with success false, not as a rejected command. The assertion
    // stops here on a rejection, before its output is parsed as JSON.
    ASSERT_EQ(answered.exit_code, 0) << answered.err;
    const Json result = Json::parse(answered.out);
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["conflict"], false);
    EXPECT_EQ(repo.read("notes.txt"), "my change\n");
    // No stash entry and no unmerged path may remain: either would show that the change had been
    // stashed and not cleanly restored.
    EXPECT_EQ(repo.git({"stash", "list"}), "");
    EXPECT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "");
    EXPECT_EQ(repo.head(), head);
  }
}

}  // namespace
}  // namespace quarvel
