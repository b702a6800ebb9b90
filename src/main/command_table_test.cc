// The native side against tests/data/commands.txt, the one statement of the command surface (the
// page's command map is checked against it too): the table names exactly its commands; each entry
// decodes exactly its argument keys, with their kinds; each record's writer writes exactly its
// fields; and each answer that comes back is of the command's answer kind.
#include "main/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "command/entry.h"
#include "git/commands/branches.h"
#include "git/commands/diffs.h"
#include "git/commands/merge.h"
#include "git/commands/rebase.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"
#include "git/commands/result_data.h"
#include "git/commands/results.h"
#include "git/commands/stashes.h"
#include "git/commands/working_tree.h"
#include "git/log.h"
#include "git/mod.h"
#include "git/raw.h"
#include "git/runner.h"
#include "support/contract.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"
#include "undo_history/entry.h"
#include "undo_history/undo_check.h"
#include "undo_history/undo_run.h"

namespace quarvel {
namespace {

using testing::Contract;
using testing::Member;
using testing::mismatch;
using testing::name_differences;

bool optional_kind(std::string& kind) {
  if (!kind.ends_with('?')) return false;
  kind.pop_back();
  return true;
}

// A value of the kind that a decoder of that kind accepts.
Json sample(const Contract& contract, std::string kind) {
  optional_kind(kind);
  if (kind.ends_with("[]")) return Json::array({sample(contract, kind.substr(0, kind.size() - 2))});
  if (kind == "text") return "a.txt";
  if (kind == "number") return 0;
  if (kind == "bool") return false;
  if (kind == "null") return nullptr;
  if (kind == "json") return Json::object();
  Json object = Json::object();
  if (auto record = contract.records.find(kind); record != contract.records.end()) {
    for (const Member& field : record->second) object[field.name] = sample(contract, field.kind);
  }
  return object;
}

// A value a decoder of the kind refuses but one of a neighbouring kind would take, and the words the
// refusal ends with; none for json, which takes anything.
std::optional<std::pair<Json, std::string>> wrong_value(std::string kind) {
  optional_kind(kind);
  if (kind.ends_with("[]")) return std::pair<Json, std::string>{"a.txt", "expected a sequence"};
  if (kind == "text") return std::pair<Json, std::string>{true, "expected a string"};
  if (kind == "number") return std::pair<Json, std::string>{"7", "expected u64"};
  if (kind == "bool") return std::pair<Json, std::string>{"true", "expected a boolean"};
  return std::nullopt;
}

bool is_tour_command(const std::string& name) {
  return name == "check_tour_offered" || name == "mark_tour_offered";
}

TEST(CommandTable, NamesExactlyTheContractsCommands) {
  const Contract& contract = testing::contract();
  std::set<std::string> expected;
  for (const auto& command : contract.commands) {
    EXPECT_TRUE(expected.insert(command.name).second) << command.name << " is listed twice";
  }
  std::vector<std::string> table;
  for (const CommandRow& row : async_commands()) table.emplace_back(row.name);
  // The dispatcher answers the two tour-marker commands itself.
  table.emplace_back("check_tour_offered");
  table.emplace_back("mark_tour_offered");
  const std::set<std::string> actual(table.begin(), table.end());
  EXPECT_EQ(actual.size(), table.size()) << "a name is in the table twice";
  EXPECT_EQ(name_differences(expected, actual, "the command table"), "");
}

// Each argument in turn gets a value of another kind while the others are sound: the call is refused
// for exactly that key, by a decoder of the listed kind. Then all are sound (optional ones left out):
// no argument is refused, so the entry reads no key the contract does not list, and an answer that
// comes back is of the command's answer kind.
TEST(CommandTable, EachEntryDecodesTheContractsKeysAndAnswersItsKind) {
  const Contract& contract = testing::contract();
  testing::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  testing::DispatchClient client;
  for (const auto& command : contract.commands) {
    if (is_tour_command(command.name)) continue;
    Json sound = Json::object();
    for (const Member& arg : command.args) {
      sound[arg.name] = arg.name == "repoPath" ? Json(repo.str()) : sample(contract, arg.kind);
    }
    for (const Member& arg : command.args) {
      const auto wrong = wrong_value(arg.kind);
      if (!wrong) continue;
      Json args = sound;
      args[arg.name] = wrong->first;
      const auto answer = client.call(command.name, args);
      ASSERT_TRUE(answer) << command.name;
      const std::string refusal =
          "invalid args `" + arg.name + "` for command `" + command.name + "`: ";
      EXPECT_FALSE(answer->resolved)
          << command.name << " took " << arg.name << " = " << wrong->first;
      EXPECT_EQ(answer->text.rfind(refusal, 0), 0u)
          << command.name << " did not refuse " << arg.name << " = " << wrong->first << ": "
          << answer->text;
      EXPECT_NE(answer->text.find(wrong->second), std::string::npos)
          << command.name << " decodes " << arg.name << " as another kind than " << arg.kind << ": "
          << answer->text;
    }

    Json args = Json::object();
    for (const Member& arg : command.args) {
      if (!arg.kind.ends_with('?')) args[arg.name] = sound[arg.name];
    }
    const auto answer = client.call(command.name, args);
    ASSERT_TRUE(answer) << command.name;
    EXPECT_NE(answer->text.rfind("invalid args `", 0), 0u)
        << command.name << " reads an argument the contract does not list (or requires one it "
        << "calls optional): " << answer->text;
    if (answer->resolved) {
      const Json value = Json::parse(answer->text, nullptr, false);
      EXPECT_EQ(mismatch(contract, value, command.answer, command.name, command.name), "")
          << answer->text;
    }
  }
}

// One of each record as its writer writes it, lists holding an element so that theirs are checked.
TEST(CommandTable, EachRecordWritesTheContractsFields) {
  const Contract& contract = testing::contract();
  CommitGraph graph;
  graph.commits.emplace_back();
  graph.edges.emplace_back();
  CommitDone commit_done;
  commit_done.before_head = commit_done.before_hash = "abc";
  StashMade stash_made;
  stash_made.stash_commit = "abc";
  PushDone push_done;
  push_done.before_hash = "abc";
  push_done.pushed_to = BranchUpstream{};
  const std::map<std::string, std::string> written = {
      {"GitResult", answer_json(GitResult{})},
      {"GitAvailability", answer_json(GitAvailability{})},
      {"GitIdentity", answer_json(GitIdentity{})},
      {"RepoInfo", answer_json(RepoInfo{})},
      {"RawCommandOutput", answer_json(RawCommandOutput{})},
      {"CommitGraph", answer_json(graph)},
      {"GraphCommit", answer_json(GraphCommit{})},
      {"GraphEdge", answer_json(GraphEdge{})},
      {"FileStatus", answer_json(FileStatus{})},
      {"FileHunks", answer_json(FileHunks{{"@@ -1 +1 @@"}, false, false})},
      {"NameStatus", answer_json(NameStatus{})},
      {"BranchInfo", answer_json(BranchInfo{})},
      {"StashEntry", answer_json(StashEntry{})},
      {"MergePreview", answer_json(MergePreview{"clean", 0, {"a.txt"}, "main"})},
      {"RebasePreflight", answer_json(RebasePreflight{})},
      {"ResetPreflight", answer_json(ResetPreflight{})},
      {"RevertPreflight", answer_json(RevertPreflight{})},
      {"RebaseStatus", answer_json(RebaseStatus{})},
      {"UndoHistoryEntry", answer_json(UndoHistoryEntry{})},
      {"UndoCheck", answer_json(UndoCheck{})},
      {"UndoCommit", answer_json(UndoCommit{})},
      // A result's data, optional members present so that theirs are checked too.
      {"HeadLeft", head_state_json(HeadState{}).dump()},
      {"LeftCommit", to_json(LeftCommit{}).dump()},
      {"PushTarget", branch_upstream_json(BranchUpstream{}).dump()},
      {"ConflictStop", to_json(ConflictStop{"main", {"a.txt"}, "topic"}).dump()},
      {"RemoteNamed", to_json(RemoteNamed{}).dump()},
      {"RemoteRewound", to_json(RemoteRewound{}).dump()},
      {"CommitDone", to_json(commit_done).dump()},
      {"ResetDone", to_json(ResetDone{}).dump()},
      {"ResetToCommitDone", to_json(ResetToCommitDone{}).dump()},
      {"RevertDone", to_json(RevertDone{}).dump()},
      {"StepDone", to_json(StepDone{}).dump()},
      {"SwitchDone", to_json(SwitchDone{}).dump()},
      {"SwitchRefused", to_json(SwitchRefused{{LeftCommit{}}, 1, "abc"}).dump()},
      {"BranchCreated", to_json(BranchCreated{}).dump()},
      {"BranchUncreated", to_json(BranchUncreated{}).dump()},
      {"MergeDone", to_json(MergeDone{}).dump()},
      {"RebaseDone", to_json(RebaseDone{}).dump()},
      {"StashMade", to_json(stash_made).dump()},
      {"StashNotMade", to_json(StashNotMade{true, "abc"}).dump()},
      {"StashNamed", to_json(StashNamed{}).dump()},
      {"PullDone", to_json(PullDone{}).dump()},
      {"PushDone", to_json(push_done).dump()},
      {"ForcePushDone", to_json(ForcePushDone{}).dump()},
      {"UndoRefusal", to_json(UndoRefusal{}).dump()},
      {"PushUndone", to_json(PushUndone{true, "abc", "main"}).dump()},
  };
  std::set<std::string> listed;
  for (const auto& [name, fields] : contract.records) listed.insert(name);
  std::set<std::string> sampled;
  for (const auto& [name, json] : written) sampled.insert(name);
  EXPECT_EQ(name_differences(listed, sampled, "this test's record table"), "")
      << "every record of the contract has its writer checked here";
  for (const auto& [name, json] : written) {
    EXPECT_EQ(mismatch(contract, Json::parse(json), name, name), "") << json;
  }
  for (const auto& command : contract.commands) {
    for (const auto& data : command.data) {
      EXPECT_EQ(command.answer, "GitResult") << command.name << " lists data but answers no result";
      EXPECT_TRUE(data.record == "json" || contract.records.contains(data.record))
          << command.name << "'s " << data.outcome << " data is no record: " << data.record;
    }
  }
}

}  // namespace
}  // namespace quarvel
