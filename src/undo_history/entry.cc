/*
 * Converts undo entries between their in-memory form and JSON, and measures how deep an action
 * nests. Writing has two routes: write_json emits one compact object, while history_file_text
 * builds the indented file text by hand. Reading goes from entries_from_json through
 * entry_from_json to decode_field, which fills one field at a time; the first error ends the whole
 * call. decode_field and check_undo_history_nesting apply the same depth limit, so a decoded
 * argument and a list about to be saved are held to one bound.
 */
#include "undo_history/entry.h"

#include <limits>
#include <utility>
#include <vector>

#include "command/args.h"
#include "json/json_text.h"

namespace quarvel {

void write_json(JsonOut& out, const UndoHistoryEntry& entry) {
  out.begin_object()
      .member("id", entry.id)
      .member("kind", entry.kind)
      .key("action")
      .value(entry.action)
      .member("label", entry.label)
      .member("timestamp_ms", entry.timestamp_ms)
      .end_object();
}

// The pending list is a stack of containers still to be opened, each with its level; scalars are
// not pushed. For [[1]] with max_levels 1, the outer array passes at level 1, the inner one is
// pushed at level 2, and 2 > 1 returns true.
bool nests_deeper_than(const Json& value, std::size_t max_levels) {
  if (!value.is_structured()) return false;
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&value, 1}};
  while (!pending.empty()) {
    // Copied rather than referenced, because pop_back destroys the element.
    const auto [container, level] = pending.back();
    pending.pop_back();
    if (level > max_levels) return true;
    for (const Json& child : *container) {
      if (child.is_structured()) pending.emplace_back(&child, level + 1);
    }
  }
  return false;
}

Status check_undo_history_nesting(const std::vector<UndoHistoryEntry>& entries) {
  for (const UndoHistoryEntry& entry : entries) {
    if (nests_deeper_than(entry.action, kMaxActionNesting)) {
      return make_error(std::string(kActionTooDeepText));
    }
  }
  return ok_status();
}

std::string history_file_text(const std::vector<UndoHistoryEntry>& entries) {
  // The layout below would put the two brackets of an empty list on separate lines.
  if (entries.empty()) return "[]";
  std::string out;
  out.reserve(128 + entries.size() * 256);
  out += "[\n";
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const UndoHistoryEntry& entry = entries[k];
    out += "  {\n    \"id\": ";
    append_json_string(out, entry.id);
    out += ",\n    \"kind\": ";
    append_json_string(out, entry.kind);
    out += ",\n    \"action\": ";
    append_json_value(out, entry.action, 2, 2);
    out += ",\n    \"label\": ";
    append_json_string(out, entry.label);
    out += ",\n    \"timestamp_ms\": ";
    out += std::to_string(entry.timestamp_ms);
    // The last entry gets no comma, since JSON allows none before the closing bracket.
    out += k + 1 < entries.size() ? "\n  },\n" : "\n  }\n";
  }
  out += "]";
  return out;
}

namespace {

// A name's position here is the index decode_field switches on, so the two must change together.
constexpr const char* kFieldNames[5] = {"id", "kind", "action", "label", "timestamp_ms"};

// One member's value by the member rules; the error is the detail text.
Status decode_field(int index, const Json& value, UndoHistoryEntry& entry) {
  switch (index) {
    case 0:
    case 1:
    case 3: {
      if (!value.is_string()) return make_error(invalid_type(value, "a string"));
      std::string& target = index == 0 ? entry.id : index == 1 ? entry.kind : entry.label;
      target = value.get<std::string>();
      return ok_status();
    }
    case 2:
      // Before the copy: copying and writing a value recurse through it.
      if (nests_deeper_than(value, kMaxActionNesting)) {
        return make_error(std::string(kActionTooDeepText));
      }
      entry.action = value;
      return ok_status();
    default:
      if (value.is_number_integer() && !value.is_number_unsigned()) {
        entry.timestamp_ms = value.get<std::int64_t>();
        return ok_status();
      }
      if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // 9223372036854775808 is one above the signed maximum; the cast below would turn it
        // negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return make_error("invalid value: " + describe_found_value(value) + ", expected i64");
        }
        entry.timestamp_ms = static_cast<std::int64_t>(u);
        return ok_status();
      }
      return make_error(invalid_type(value, "i64"));
  }
}

Expected<UndoHistoryEntry> entry_from_json(const Json& value) {
  UndoHistoryEntry entry;
  if (value.is_array()) {
    const std::size_t n = value.size();
    // Elements are decoded before the length is judged, so ["a",1,null] is refused for the 1 and
    // not for its length of 3.
    for (std::size_t k = 0; k < n && k < 5; ++k) {
      auto decoded = decode_field(static_cast<int>(k), value[k], entry);
      if (!decoded) return std::move(decoded).take_error();
    }
    if (n < 5) {
      return make_error("invalid length " + std::to_string(n) +
                        ", expected struct UndoHistoryEntry with 5 elements");
    }
    if (n > 5) {
      return make_error("invalid length " + std::to_string(n) +
                        ", expected fewer elements in array");
    }
    return entry;
  }
  if (!value.is_object()) return make_error(invalid_type(value, "struct UndoHistoryEntry"));
  // The members come in ascending key order; the first refused one decides.
  bool seen[5] = {false, false, false, false, false};
  for (const auto& [key, member] : value.items()) {
    for (int k = 0; k < 5; ++k) {
      // A key that matches none of the five names leaves the inner loop without effect and is
      // ignored.
      if (key != kFieldNames[k]) continue;
      auto decoded = decode_field(k, member, entry);
      if (!decoded) return std::move(decoded).take_error();
      seen[k] = true;
    }
  }
  // Runs in field order, so {"timestamp_ms":1} reports id although four fields are absent.
  for (int k = 0; k < 5; ++k) {
    if (!seen[k]) return make_error("missing field `" + std::string(kFieldNames[k]) + "`");
  }
  return entry;
}

}  // namespace

Expected<std::vector<UndoHistoryEntry>> entries_from_json(const Json& value) {
  if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
  std::vector<UndoHistoryEntry> entries;
  entries.reserve(value.size());
  for (const auto& element : value) {
    auto entry = entry_from_json(element);
    if (!entry) return std::move(entry).take_error();
    entries.push_back(std::move(entry).value());
  }
  return entries;
}

}  // namespace quarvel
