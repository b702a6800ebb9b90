// The native side against tests/data/commands.txt, the one statement of the command surface (the
// page's command map is checked against it too): the table names exactly its commands; each entry
// decodes exactly its argument keys, with their kinds; each record's writer writes exactly its
// fields; and each answer that comes back is of the command's answer kind.
#include "main/command_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/entry.h"
#include "git/commands/branches.h"
#include "git/commands/diffs.h"
#include "git/commands/merge.h"
#include "git/commands/rebase.h"
#include "git/commands/reset_revert.h"
#include "git/commands/results.h"
#include "git/commands/stashes.h"
#include "git/commands/working_tree.h"
#include "git/log.h"
#include "git/mod.h"
#include "git/raw.h"
#include "git/runner.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"
#include "undo_history/entry.h"
#include "undo_history/undo_check.h"

namespace quarvel {
namespace {

struct Member {
  std::string name;
  std::string kind;
};

struct ContractCommand {
  std::string name;
  std::string answer;
  std::vector<Member> args;
};

struct Contract {
  std::vector<ContractCommand> commands;
  std::map<std::string, std::vector<Member>> records;
};

// Reads the file's "command NAME -> ANSWER", "record NAME" and indented "NAME KIND" lines.
Contract read_contract() {
  std::ifstream file(std::string(QUARVEL_TEST_DATA_DIR) + "/commands.txt");
  Contract contract;
  std::vector<Member>* members = nullptr;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string first, second, third, fourth;
    words >> first >> second >> third >> fourth;
    if (line.front() == ' ') {
      EXPECT_TRUE(members != nullptr && !second.empty() && third.empty()) << "line " << number;
      if (members) members->push_back({first, second});
    } else if (first == "command" && third == "->" && !fourth.empty()) {
      contract.commands.push_back({second, fourth, {}});
      members = &contract.commands.back().args;
    } else if (first == "record" && !second.empty() && third.empty()) {
      EXPECT_TRUE(contract.records.emplace(second, std::vector<Member>{}).second)
          << "record " << second << " is listed twice";
      members = &contract.records[second];
    } else {
      ADD_FAILURE() << "line " << number
                    << " is neither a command, a record nor a member: " << line;
      members = nullptr;
    }
  }
  return contract;
}

bool optional_kind(std::string& kind) {
  if (!kind.ends_with('?')) return false;
  kind.pop_back();
  return true;
}

// Empty when value is of the kind, else what differs (at where).
std::string mismatch(const Contract& contract, const Json& value, std::string kind,
                     const std::string& where) {
  if (optional_kind(kind) && value.is_null()) return "";
  if (kind == "json") return "";
  if (kind.ends_with("[]")) {
    if (!value.is_array()) return where + " is not a list: " + value.dump();
    kind.resize(kind.size() - 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto differs = mismatch(contract, value[i], kind, where + "[" + std::to_string(i) + "]");
          !differs.empty()) {
        return differs;
      }
    }
    return "";
  }
  const bool fits = kind == "text"     ? value.is_string()
                    : kind == "number" ? value.is_number()
                    : kind == "bool"   ? value.is_boolean()
                    : kind == "null"   ? value.is_null()
                                       : true;
  if (!fits) return where + " is not " + kind + ": " + value.dump();
  if (kind == "text" || kind == "number" || kind == "bool" || kind == "null") return "";

  const auto record = contract.records.find(kind);
  if (record == contract.records.end()) return where + ": no record " + kind + " in the contract";
  if (!value.is_object()) return where + " is not a " + kind + " object: " + value.dump();
  std::set<std::string> listed;
  for (const Member& field : record->second) {
    listed.insert(field.name);
    const auto it = value.find(field.name);
    if (it == value.end()) return where + " has no field " + field.name + ": " + value.dump();
    if (auto differs = mismatch(contract, *it, field.kind, where + "." + field.name);
        !differs.empty()) {
      return differs;
    }
  }
  for (const auto& [key, ignored] : value.items()) {
    if (!listed.contains(key))
      return where + " writes " + key + ", a field " + kind + " does not list";
  }
  return "";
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
  const Contract contract = read_contract();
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
  EXPECT_EQ(actual, expected);
}

// Each argument in turn gets a value of another kind while the others are sound: the call is refused
// for exactly that key, by a decoder of the listed kind. Then all are sound (optional ones left out):
// no argument is refused, so the entry reads no key the contract does not list, and an answer that
// comes back is of the command's answer kind.
TEST(CommandTable, EachEntryDecodesTheContractsKeysAndAnswersItsKind) {
  const Contract contract = read_contract();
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
      EXPECT_EQ(mismatch(contract, value, command.answer, command.name), "") << answer->text;
    }
  }
}

// One of each record as its writer writes it, lists holding an element so that theirs are checked.
TEST(CommandTable, EachRecordWritesTheContractsFields) {
  const Contract contract = read_contract();
  CommitGraph graph;
  graph.commits.emplace_back();
  graph.edges.emplace_back();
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
  };
  std::set<std::string> listed;
  for (const auto& [name, fields] : contract.records) listed.insert(name);
  std::set<std::string> sampled;
  for (const auto& [name, json] : written) sampled.insert(name);
  EXPECT_EQ(sampled, listed) << "every record of the contract has its writer checked here";
  for (const auto& [name, json] : written) {
    EXPECT_EQ(mismatch(contract, Json::parse(json), name, name), "") << json;
  }
}

}  // namespace
}  // namespace quarvel
