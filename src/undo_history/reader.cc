// The strict reader of the undo-history file.
//
// A sample of the file it reads (as the store writes it):
//
//   [
//     {
//       "id": "1718000000000-3",
//       "kind": "commit",
//       "action": {
//         "kind": "commit",
//         "targetHash": "8e21bd4"
//       },
//       "label": "undo commit",
//       "timestamp_ms": 1718000000000
//     }
//   ]
//
// The reader decodes the entries while it scans (json/json_scanner.h), so a refused value is
// reported where the scan stands, by line and column.

#include <string>
#include <utility>

#include "json/json_scanner.h"
#include "undo_history/entry.h"

namespace quarvel {
namespace {

constexpr const char* kFieldNames[5] = {"id", "kind", "action", "label", "timestamp_ms"};
constexpr std::string_view kEntryExpected = "struct UndoHistoryEntry";
constexpr std::string_view kEntryLengthExpected = "struct UndoHistoryEntry with 5 elements";

// The file's schema: a list of entries, each an object of the five fields (in any order, unknown
// members skipped) or an array of them in that order.
class HistoryReader : public JsonScanner {
 public:
  using JsonScanner::JsonScanner;

  bool read(std::vector<UndoHistoryEntry>& out) {
    if (!read_list(out)) return false;
    if (parse_whitespace() >= 0) return peek_error("trailing characters");
    return true;
  }

 private:
  bool parse_field(int index, UndoHistoryEntry& entry) {
    switch (index) {
      case 0: return parse_string_field(entry.id);
      case 1: return parse_string_field(entry.kind);
      case 2: return parse_value(entry.action);
      case 3: return parse_string_field(entry.label);
      default: return parse_i64(entry.timestamp_ms);
    }
  }

  bool parse_entry(UndoHistoryEntry& entry) {
    const int c = parse_whitespace();
    if (c < 0) return peek_error("EOF while parsing a value");
    if (c == '[') {
      return container(true, [&] {
        bool first = true;
        for (int index = 0; index < 5; ++index) {
          const Next n = next_element(first);
          if (n == Next::kFailed) return false;
          if (n == Next::kEnd) {
            return refuse("invalid length " + std::to_string(index) + ", expected " +
                          std::string(kEntryLengthExpected));
          }
          if (!parse_field(index, entry)) return false;
        }
        return true;
      });
    }
    if (c == '{') {
      return container(false, [&] {
        bool seen[5] = {false, false, false, false, false};
        bool first = true;
        std::string key;
        for (;;) {
          const Next n = next_key(first, key);
          if (n == Next::kFailed) return false;
          if (n == Next::kEnd) break;
          int index = -1;
          for (int k = 0; k < 5; ++k) {
            if (key == kFieldNames[k]) index = k;
          }
          if (index >= 0 && seen[index]) {
            return refuse("duplicate field `" + std::string(kFieldNames[index]) + "`");
          }
          if (!parse_object_colon()) return false;
          if (index < 0) {
            if (!ignore_value()) return false;
            continue;
          }
          seen[index] = true;
          if (!parse_field(index, entry)) return false;
        }
        for (int k = 0; k < 5; ++k) {
          if (!seen[k]) return refuse("missing field `" + std::string(kFieldNames[k]) + "`");
        }
        return true;
      });
    }
    return peek_invalid_type(kEntryExpected);
  }

  bool read_list(std::vector<UndoHistoryEntry>& out) {
    const int c = parse_whitespace();
    if (c < 0) return peek_error("EOF while parsing a value");
    if (c != '[') return peek_invalid_type("a sequence");
    return container(true, [&] {
      bool first = true;
      for (;;) {
        const Next n = next_element(first);
        if (n == Next::kEnd) return true;
        if (n == Next::kFailed) return false;
        UndoHistoryEntry entry;
        if (!parse_entry(entry)) return false;
        out.push_back(std::move(entry));
      }
    });
  }
};

}  // namespace

Expected<std::vector<UndoHistoryEntry>> read_history_text(std::string_view text) {
  HistoryReader reader(text);
  std::vector<UndoHistoryEntry> entries;
  if (!reader.read(entries)) return make_error(reader.error_text());
  return entries;
}

}  // namespace quarvel
