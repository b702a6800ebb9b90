// One commit as the graph's log prints it, the line format git is given and its parser, made
// together so they cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The largest window git can be asked for: --max-count takes a signed 32-bit number, and the log asks
// for one commit more than the window holds. Larger limits are clamped to it.
inline constexpr std::uint64_t kMaxGraphWindow = 2147483646;

struct LogEntry {
  std::string hash;
  std::vector<std::string> parents;
  std::string author;
  std::string date;
  std::string subject;
  std::vector<std::string> refs;
};

// The longest subject a line carries, in display columns: git cuts a longer one and ends it with
// "..", so that one commit with a subject of many megabytes cannot make the log's answer too large
// to read. An author name is cut the same way.
inline constexpr int kMaxSubjectColumns = 500;
inline constexpr int kMaxAuthorColumns = 100;

// "--pretty=format:" with the graph's six fields separated by NUL: hash, parents, author, relative
// date, subject, decorations. git prints each field as a C string (a subject ends at a NUL in the
// message; names, dates and ref names hold none) and none holds a line feed, so no commit's text
// can pass for a separator.
std::string graph_line_format();

// One log line; none when it has fewer than six NUL-separated fields.
std::optional<LogEntry> parse_log_line(std::string_view line);

// Splits git's decoration field at ", ", trimming each name and dropping empty ones.
std::vector<std::string> split_decorations(std::string_view field);

}  // namespace quarvel
