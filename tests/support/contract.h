// Test support: tests/data/commands.txt, the one statement of the command surface, as the native
// tests read it, and the checks of a value against a kind of it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.h"

namespace quarvel::testing {

// One argument of a command, or one field of a record. A field whose name the file writes with a
// trailing "?" may be left out of the record (its name here is without it).
struct Member {
  std::string name;
  std::string kind;
  bool may_be_absent = false;
};

// "data OUTCOME RECORD": the answers of the command with that outcome carry a `data` of the record.
struct ResultData {
  std::string outcome;  // success, conflict, failed, auth_error, network_error, non_fast_forward
  std::string record;
};

struct ContractCommand {
  std::string name;
  std::string answer;
  std::vector<Member> args;
  std::vector<ResultData> data;
};

struct Contract {
  std::vector<ContractCommand> commands;
  std::map<std::string, std::vector<Member>> records;
  // "undo KIND": the stored undo action's kinds, each with its fields.
  std::map<std::string, std::vector<Member>> undo_kinds;

  const ContractCommand* command(std::string_view name) const;
  std::set<std::string> command_names() const;
};

// The file as it is; a line it cannot read fails the test that reads it.
const Contract& contract();

// Empty when the value is of the kind (text, number, bool, null, json, a record's name, KIND[],
// KIND?), else what differs, at where. A GitResult's data is checked against the record its command
// lists for the answer's outcome when `command` names one (an outcome it lists none for carries an
// empty object).
std::string mismatch(const Contract& contract, const Json& value, std::string kind,
                     const std::string& where, std::string_view command = {});

// The outcome a GitResult's JSON stands for: the one flag set, or "failed".
std::string result_outcome(const Json& result);

// Empty when the two sets hold the same names, else which names each lacks, in words that say
// which side is which: "missing from <found_side>: a, b; in <found_side> but not in commands.txt: c".
std::string name_differences(const std::set<std::string>& listed,
                             const std::set<std::string>& found, std::string_view found_side);

}  // namespace quarvel::testing
