// Staging, unstaging and discarding single added and removed lines of one hunk.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/diffs.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kSelectLinesText =
    "select at least one line to stage or discard.";

// Which way the chosen changes go.
enum class LineDirection {
  forward,   // into the index (stage)
  reversed,  // back out of the working tree (discard) or of the index (unstage)
};

// The body of a partial patch: the lines of one hunk text numbered from 0 (the "@@" line), empty
// lines and "\ No newline at end of file" markers included, rebuilt so that only the selected added
// and removed lines remain changes. Each written line ends with LF; a CR kept at the end of a line
// stays. nullopt when no selected added or removed line was written.
//
//   "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c", {3}, forward  ->  "@@ -1,3 +1,3 @@\n a\n b\n+B\n c\n"
//
// Line ends are kept exactly: where a side ends without a line feed, the patch still matches that
// side, and of what it becomes only the last line may lack one (it keeps the end it had on its own
// side). A line that lost its last place is written as removed and added again with a line feed
// (and the CR the hunk's other lines carry):
//
//   " a\n-b\n\\ No newline...\n+B\n\\ No newline...", {4}, forward
//     ->  " a\n-b\n\\ No newline...\n+b\n+B\n\\ No newline...\n"   (so a, b, B; not a, bB)
std::optional<std::string> rebuild_hunk(std::string_view hunk, const std::set<std::uint64_t>& lines,
                                        LineDirection direction);

// The header of a new or a deleted file's diff rewritten as a change of that file (no "new file
// mode", "deleted file mode" or "index" line; "--- a/name" for "--- /dev/null", "+++ b/name" for
// "+++ /dev/null"), for a patch that would take the whole file away but leaves some of its lines in
// place (a reversed patch of a new file, a forward one of a deleted file); any other header
// unchanged.
std::string as_modification_header(std::string_view header);

// Reads the starting diff of the given side afresh and, only when its hunk at the shown index is
// still the shown text, rebuilds it for the selected lines and hands header and body to git's
// "apply" on standard input with the given arguments. The check and the patch come from the same
// read of the diff, so no change made after the lines were shown can slip in between (the line
// numbers only mean something against that text). Errors: the path checks, the stale-hunk text (no
// hunk at that index), the shown-lines-changed text (the hunk there is another), the type-change
// text, the submodule text (a discard), the select-at-least-one-line text, the runner's text or
// git's error output.
Status apply_hunk_lines(std::string_view repo_path, std::string_view path, ShownHunk shown,
                        const std::set<std::uint64_t>& lines, LineDirection direction,
                        const Args& apply_args, DiffSide side);

Status stage_hunk_lines_blocking(std::string_view repo_path, std::string_view path, ShownHunk shown,
                                 const std::vector<std::uint64_t>& lines);
Status unstage_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                   ShownHunk shown, const std::vector<std::uint64_t>& lines);
Status discard_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                   ShownHunk shown, const std::vector<std::uint64_t>& lines);

// The entries read `repoPath`, `path`, `hunkIndex`, `lines` and `hunk` (the shown hunk's text).
void stage_hunk_lines_entry(CommandCall call, Runtime& rt);
void unstage_hunk_lines_entry(CommandCall call, Runtime& rt);
void discard_hunk_lines_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
