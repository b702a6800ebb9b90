#include "git/log_entry.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/text.h"

namespace quarvel {
namespace {

constexpr std::size_t kLineFields = 6;

// The first six fields of a log line, split at NULs; false when it has fewer.
bool split_nul_fields(std::string_view line, std::array<std::string_view, kLineFields>& fields) {
  for (std::size_t i = 0; i < kLineFields; ++i) {
    const std::size_t sep = line.find('\0');
    fields[i] = line.substr(0, sep);
    if (sep == std::string_view::npos) return i + 1 == kLineFields;
    line.remove_prefix(sep + 1);
  }
  return true;
}

// git pads a field it may cut to its width with spaces; a subject or a name never ends with white
// space of its own (git strips it), so the padding is all that is taken off. A short subject is
// padded with hundreds of them: they are passed over eight at a time.
std::string without_padding(std::string_view field) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020;
  while (field.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, field.data() + field.size() - 8, 8);
    if (word != kEightSpaces) break;
    field.remove_suffix(8);
  }
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

}  // namespace

std::string graph_line_format() {
  return "--pretty=format:%H%x00%P%x00%<(" + std::to_string(kMaxAuthorColumns) +
         ",trunc)%an%x00%ad%x00%<(" + std::to_string(kMaxSubjectColumns) + ",trunc)%s%x00%D";
}

std::vector<std::string> split_decorations(std::string_view field) {
  std::vector<std::string> refs;
  for (;;) {
    const std::size_t sep = field.find(", ");
    const std::string_view name = trim(field.substr(0, sep));
    if (!name.empty()) refs.emplace_back(name);
    if (sep == std::string_view::npos) break;
    field.remove_prefix(sep + 2);
  }
  return refs;
}

// Sample line (fields separated by NUL, shown here as |; the author and the subject padded with
// spaces to their width):
//   9fceb02...|8a1f3c0... 47bd21e...|Ada Lovelace   |2 hours ago|Merge branch 'x'   |HEAD -> main, origin/main
std::optional<LogEntry> parse_log_line(std::string_view line) {
  std::array<std::string_view, kLineFields> fields;
  if (!split_nul_fields(line, fields)) return std::nullopt;
  LogEntry entry;
  entry.hash = std::string(fields[0]);
  for (auto parent : split_white_space(fields[1])) entry.parents.emplace_back(parent);
  entry.author = without_padding(fields[2]);
  entry.date = std::string(fields[3]);
  entry.subject = without_padding(fields[4]);
  entry.refs = split_decorations(fields[5]);
  return entry;
}

}  // namespace quarvel
