// One stored undo entry, and the two ways it is read: from the undo-history file's text and from the
// page's `entries` argument. Both follow one set of rules: an entry is an object with the members
// id, kind, action, label and timestamp_ms (any order, other members skipped, each at most once) or
// an array of those five values in that order; id, kind and label are strings, action is any JSON
// value, timestamp_ms an integer within the signed 64-bit range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

struct UndoHistoryEntry {
  std::string id;
  std::string kind;
  // Held decoded: objects inside it keep each key once and are written in ascending key order.
  Json action;
  std::string label;
  std::int64_t timestamp_ms = 0;

  bool operator==(const UndoHistoryEntry&) const = default;
};

// How deep an action may nest containers: the file's reader refuses containers nested 128 deep, the
// outer array and the entry being the first two levels, so deeper would be saved but never load.
inline constexpr std::size_t kMaxActionNesting = 125;
inline constexpr std::string_view kActionTooDeepText =
    "recursion limit exceeded: an undo action nests at most 125 levels deep";

// Whether value nests containers more than max_levels deep (a scalar is 0 deep, [] is 1), found
// without recursion, so no depth of input can exhaust the stack.
bool nests_deeper_than(const Json& value, std::size_t max_levels);

// Refuses, with kActionTooDeepText, a list holding an action nested deeper than kMaxActionNesting.
Status check_undo_history_nesting(const std::vector<UndoHistoryEntry>& entries);

// Compact, members in field order: the answer of load_undo_history.
void write_json(JsonOut& out, const UndoHistoryEntry& entry);

// The file's whole content: pretty JSON with a two-space indent and no line feed after the closing
// bracket; "[]" for an empty list.
std::string history_file_text(const std::vector<UndoHistoryEntry>& entries);

// Reads the file's text (valid UTF-8) as one JSON array of entries followed by nothing but JSON white
// space. Errors are the reader's texts ending in " at line {} column {}", such as
// "missing field `label` at line 9 column 3", "duplicate field `id` at line 1 column 22",
// "invalid length 4, expected struct UndoHistoryEntry with 5 elements at line 1 column 20",
// "recursion limit exceeded at line 1 column 129" or "trailing characters at line 1 column 4".
Expected<std::vector<UndoHistoryEntry>> read_history_text(std::string_view text);

// Decodes the page's `entries` argument: a JSON array of entries. The error is the detail of the
// first refused value, without a position: "invalid type: null, expected a sequence",
// "missing field `label`", "invalid length 6, expected fewer elements in array", kActionTooDeepText
// (checked before the action is copied), ...
Expected<std::vector<UndoHistoryEntry>> entries_from_json(const Json& value);

}  // namespace quarvel
