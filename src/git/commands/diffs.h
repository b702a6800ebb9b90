// Diffs and hunks: one file's diff, its hunks for the hunk view, whole-hunk staging and discarding,
// and the files changed between two commits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

// Which diff of a tracked file is read: the working tree against the index, or the index against
// HEAD.
enum class DiffSide { working, staged };

// Why a changed file can only be staged, unstaged or discarded whole.
enum class WholeFileReason {
  none,         // it has hunks (or no change at all)
  binary,       // its diff has no hunk (a binary file, a change of its mode alone), or a NUL byte
  type_change,  // a file became a symbolic link or the other way round
  folder,       // an untracked folder, listed as "dir/"
};

struct FileHunks {
  std::vector<std::string>
      hunks;  // each starts with its "@@" line; lines joined by LF, none at the end
  bool whole_file_only = false;  // the diff is not blank but cannot be split into hunks
  bool staged = false;           // the hunks come from the staged diff (no unstaged change)
  WholeFileReason whole_file_reason = WholeFileReason::none;  // why, when whole_file_only
  // The diff creates the file (untracked, or only intended to be added): taking every line of it
  // back out removes the file, where an empty tracked file given lines is left empty.
  bool new_file = false;
};

struct NameStatus {
  std::string path;    // for a rename or copy, the new path
  std::string status;  // "added", "modified", "deleted" or "renamed"
};

void write_json(JsonOut& out, const FileHunks& hunks);
void write_json(JsonOut& out, const NameStatus& row);

inline constexpr std::string_view kStaleHunkText =
    "that change isn't there anymore, the file may have changed. refresh and try again.";

// The hunk at the index the view acted on is not the hunk it showed: the file changed after it was
// shown.
inline constexpr std::string_view kShownLinesChangedText =
    "the file changed since these lines were shown, so nothing was applied. look them over again.";

inline constexpr std::string_view kUntrackedFolderText =
    "that's a folder git doesn't track yet, so it has no lines to show: stage it whole to add "
    "every file in it.";
inline constexpr std::string_view kTypeChangeText =
    "that file changed type (a file became a symbolic link, or the other way round), which git "
    "only stages, unstages or discards whole.";

// What discarding a submodule's change answers: git's restore and apply leave a submodule as it is.
std::string submodule_discard_text(std::string_view path);

// The most of one file's diff that is read and shown (the hunk view, the file diff, the hunk and
// line staging that work on it): 8 MiB. A larger one answers kDiffTooLargeText.
inline constexpr std::size_t MAX_SHOWN_DIFF_BYTES = std::size_t{8} << 20;
inline constexpr std::string_view kDiffTooLargeText =
    "that file's changes are too large to show (more than 8 MB).";

// Runs a `git diff` that reads one file's patch (see patch_diff_args), keeping at most
// MAX_SHOWN_DIFF_BYTES of it, as the bytes git printed (a file's lines need not be UTF-8). Errors:
// the runner's text, kDiffTooLargeText.
Expected<GitOutput> read_diff(std::string_view top, const Args& args);

// What becomes of the carriage return of a CRLF line when a diff is split.
enum class LineEnds {
  strip,  // for display: the CR goes with the line end
  keep,   // for patches sent back to git: the CR stays part of the line, or git's apply won't match
};

struct ParsedDiff {
  std::string header;              // the lines before the first "@@" line, joined by LF
  std::vector<std::string> hunks;  // each "@@" line and the lines after it, joined by LF
  // The text holds a second file's diff (git writes a type change as the old file's deletion and
  // the new one's creation): header and hunks are the first one's, the rest is left out.
  bool several_files = false;
};

// Whether a diff is a submodule's: mode 160000 on either side, or, for a submodule whose own files
// changed (its diff has no "index" line), a hunk of "Subproject commit" lines.
bool is_submodule_diff(const ParsedDiff& diff);

// The arguments of a `git diff` run whose patch the engine reads or hands back to `git apply`
// (options and paths after "diff"): the user's own settings must not change its form, so colour,
// external diff tools and text conversion are off, the a/ and b/ prefixes and three lines of
// context stay, and page paths are literal; the run never rewrites the index.
Args patch_diff_args(Args options_and_paths);

// Splits a unified diff at its "@@" lines (and stops at a second file's "diff " line):
//
//   diff --git a/a.txt b/a.txt
//   index 7898192..6178079 100644
//   --- a/a.txt
//   +++ b/a.txt
//   @@ -1,3 +1,3 @@
//    a
//   -b
//   +B
//
// Neither the header nor a hunk ends with a line feed.
ParsedDiff parse_hunks(std::string_view diff, LineEnds ends = LineEnds::strip);

// The unstaged diff of one file, run in the given folder (the working tree's top level): `diff` for a
// tracked file; for an untracked one the whole file as added lines (`diff --no-index` against
// /dev/null), success when git exited with 0, or with 1 (differences found) after printing a diff;
// a git that died of a signal or failed otherwise is a failure, whatever it printed before. A path
// the index does not hold and the disk neither (taken out with `git rm`) has no unstaged change:
// the empty diff. Errors: the runner's text, kDiffTooLargeText (an untracked file larger than the
// bound is not read), kUntrackedFolderText (an untracked folder).
Expected<GitOutput> working_diff(std::string_view repo_path, std::string_view path);

// Parses `git diff --name-status -z`: a status token, for a rename or copy the old path, then the
// path, each NUL-terminated:
//
//   "M\0a.txt\0R100\0old.txt\0new.txt\0"
std::vector<NameStatus> parse_name_status_z(std::string_view output);

// Bodies. Paths are relative to the working tree's top level and checked (git/paths.h); the
// repository may be a folder below the top level.
Expected<std::string> file_diff_blocking(std::string_view repo_path, std::string_view path,
                                         DiffSide side);
Expected<FileHunks> file_hunks_blocking(std::string_view repo_path, std::string_view path);
// The hunk an action was picked on: its index in the file's diff and its text as `file_hunks` gave
// it to the view (carriage returns stripped, "@@" line first).
struct ShownHunk {
  std::uint64_t index = 0;
  std::string_view text;
};

// Whether hunk `shown.index` of a diff as git printed it now is the shown text (compared in the
// form the view was given: carriage returns stripped, U+FFFD for each sequence that is not UTF-8). kStaleHunkText when there is no hunk at that index, else
// kShownLinesChangedText when it is another.
Status check_shown_hunk(std::string_view diff, ShownHunk shown);

// Applies the shown hunk of the current unstaged diff, whole, with the given git arguments
// ("apply" and its options), only when the hunk at its index is still the shown text (the check
// and the patch come from one read of the diff). Errors: the path checks, kStaleHunkText,
// kShownLinesChangedText, kTypeChangeText, the submodule text (a discard), git's error output.
Status apply_hunk_patch(std::string_view repo_path, std::string_view path, ShownHunk shown,
                        const Args& apply_args);
Status stage_hunk_blocking(std::string_view repo_path, std::string_view path, ShownHunk shown);
Status discard_hunk_blocking(std::string_view repo_path, std::string_view path, ShownHunk shown);
// A range that starts with "-" is refused before git runs.
Expected<std::vector<NameStatus>> diff_name_status_blocking(std::string_view repo_path,
                                                            std::string_view range);

void file_diff_entry(CommandCall call, Runtime& rt);
void file_hunks_entry(CommandCall call, Runtime& rt);
// The hunk entries read `repoPath`, `path`, `hunkIndex` and `hunk` (the shown hunk's text).
void stage_hunk_entry(CommandCall call, Runtime& rt);
void discard_hunk_entry(CommandCall call, Runtime& rt);
void diff_name_status_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
