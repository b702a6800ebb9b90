/*
 * Parses the command list into tables of commands, records and undo kinds, and checks JSON values
 * against them. The parse runs once, behind contract(), and tracks the open block with two
 * pointers that header lines set and indented lines append through. mismatch() walks a value and
 * its kind together, recursing into lists and record fields, and gives the first difference as
 * text; an empty string means a match.
 */
#include "support/contract.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarvel::testing {
namespace {

const std::set<std::string> kOutcomes = {"success",    "conflict",      "failed",
                                         "auth_error", "network_error", "non_fast_forward"};

// Reads the file's "command NAME -> ANSWER", "record NAME" and "undo KIND" lines, their indented
// "NAME KIND" lines, and the indented "data OUTCOME RECORD" lines of a command.
Contract read_contract() {
  std::ifstream file(std::string(QUARVEL_TEST_DATA_DIR) + "/commands.txt");
  EXPECT_TRUE(file) << "no tests/data/commands.txt";
  Contract contract;
  // Where the next indented member line goes: the arguments of a command, or the fields of a
  // record or undo kind. Null until a header line is read.
  std::vector<Member>* members = nullptr;
  ContractCommand* command = nullptr;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string first, second, third, fourth;
    words >> first >> second >> third >> fourth;
    // The word count tells a data line from a member called "data": "data text" has two words and
    // falls through to the member branch.
    if (line.front() == ' ' && first == "data" && !third.empty() && fourth.empty()) {
      EXPECT_TRUE(command != nullptr && kOutcomes.contains(second))
          << "line " << number << ": data of no command, or of an outcome that is none: " << line;
      if (command) command->data.push_back({second, third});
    } else if (line.front() == ' ') {
      EXPECT_TRUE(members != nullptr && !second.empty() && third.empty()) << "line " << number;
      // "message? text" becomes the name "message" with the optional flag set and the kind "text".
      const bool optional = first.ends_with('?');
      if (optional) first.pop_back();
      if (members) members->push_back({first, second, optional});
    } else if (first == "command" && third == "->" && !fourth.empty()) {
      contract.commands.push_back({second, fourth, {}, {}});
      // Both pointers reach into a vector that may move its elements on the next push_back, so
      // they are set again after each one.
      command = &contract.commands.back();
      members = &command->args;
    } else if (first == "record" && !second.empty() && third.empty()) {
      // A repeated name fails the test but keeps the first entry, and the lines below it are
      // appended to that entry.
      EXPECT_TRUE(contract.records.emplace(second, std::vector<Member>{}).second)
          << "record " << second << " is listed twice";
      members = &contract.records[second];
      command = nullptr;
    } else if (first == "undo" && !second.empty() && third.empty()) {
      EXPECT_TRUE(contract.undo_kinds.emplace(second, std::vector<Member>{}).second)
          << "undo kind " << second << " is listed twice";
      members = &contract.undo_kinds[second];
      command = nullptr;
    } else {
      ADD_FAILURE() << "line " << number
                    << " is neither a command, a record nor a member: " << line;
      // With both pointers cleared, indented lines under an unreadable header fail too instead of
      // joining the block before it.
      members = nullptr;
      command = nullptr;
    }
  }
  return contract;
}

// Strips the "?" from the caller's string, so the kind that is left can be matched directly.
bool optional_kind(std::string& kind) {
  if (!kind.ends_with('?')) return false;
  kind.pop_back();
  return true;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

// The pointer refers into this contract's own vector; null means that no command has the name.
const ContractCommand* Contract::command(std::string_view name) const {
  for (const auto& c : commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::set<std::string> Contract::command_names() const {
  std::set<std::string> names;
  for (const auto& c : commands) names.insert(c.name);
  return names;
}

const Contract& contract() {
  // Read on the first call, so a bad line is reported in whichever test asks for the contract
  // first.
  static const Contract read = read_contract();
  return read;
}

std::string result_outcome(const Json& result) {
  for (const char* flag :
       {"success", "conflict", "auth_error", "network_error", "non_fast_forward"}) {
    // The first true flag in this order wins. A flag that is absent counts as false, and a value
    // that is no object gives "failed".
    if (result.is_object() && result.value(flag, false)) return flag;
  }
  return "failed";
}

// Suffixes are peeled from the right: for "text[]?" a null passes, then the value must be a list,
// then each element is checked as "text". With ["a", 1] at "x", the result is "x[1] is not text:
// 1".
std::string mismatch(const Contract& contract, const Json& value, std::string kind,
                     const std::string& where, std::string_view command) {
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
  // A kind that is none of the four basic ones passes here and is looked up as a record name
  // below.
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
    if (it == value.end()) {
      // A "?" on the field's name lets the key be missing; a "?" on its kind lets the value be
      // null. Neither implies the other.
      if (field.may_be_absent) continue;
      return where + " has no field " + field.name + ": " + value.dump();
    }
    // No command is passed down, so the data check at the end applies to the outermost value only.
    if (auto differs = mismatch(contract, *it, field.kind, where + "." + field.name);
        !differs.empty()) {
      return differs;
    }
  }
  for (const auto& [key, ignored] : value.items()) {
    if (!listed.contains(key))
      return where + " writes " + key + ", a field " + kind + " does not list";
  }

  // A result's data, by the command and the outcome.
  const ContractCommand* of = command.empty() ? nullptr : contract.command(command);
  if (kind != "GitResult" || of == nullptr) return "";
  const std::string outcome = result_outcome(value);
  const Json& data = value["data"];
  for (const ResultData& listed_data : of->data) {
    if (listed_data.outcome == outcome) {
      return mismatch(contract, data, listed_data.record, where + " (" + outcome + ").data");
    }
  }
  // An outcome without a listed record must carry an empty object; null or a list is a difference
  // too.
  if (!data.is_object() || !data.empty()) {
    return where + " (" + outcome + ").data carries " + data.dump() +
           ", where the contract lists " + "no data of " + std::string(command) +
           " for that outcome";
  }
  return "";
}

// Both sets are sorted, so the names in the message come out in a stable order.
std::string name_differences(const std::set<std::string>& listed,
                             const std::set<std::string>& found, std::string_view found_side) {
  std::vector<std::string> missing, extra;
  for (const auto& name : listed) {
    if (!found.contains(name)) missing.push_back(name);
  }
  for (const auto& name : found) {
    if (!listed.contains(name)) extra.push_back(name);
  }
  std::string text;
  if (!missing.empty()) text += "missing from " + std::string(found_side) + ": " + joined(missing);
  if (!extra.empty()) {
    text += (text.empty() ? "" : "; ") + std::string("in ") + std::string(found_side) +
            " but not in commands.txt: " + joined(extra);
  }
  return text;
}

}  // namespace quarvel::testing
