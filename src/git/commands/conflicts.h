// Which paths a stopped merge, rebase, revert or pull left unmerged, and whether a file still holds
// conflict-marker lines. conflicted_files_blocking is also the engine's only conflict test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "util/expected.h"

namespace quarvel {

// The unmerged paths (`git diff-files --name-only --diff-filter=U -z`), relative to the top of the
// working tree and as they are (never quoted, like status), in git's order; empty when nothing is
// unmerged. Reads the index without taking its lock. Errors: the runner's text, or git's error
// output unchanged when git fails.
Expected<std::vector<std::string>> conflicted_files_blocking(std::string_view repo_path);

// One line, its line end already removed, compared byte for byte: "<<<<<<<", "=======", ">>>>>>>",
// or seven "<" or ">" followed by a space and anything.
bool is_conflict_marker_line(std::string_view line);

// Whether any line of the text is a marker line (lines split as git output is).
bool text_has_conflict_markers(std::string_view text);

// Whether the file at a path of the working tree (relative to its top level) holds a marker line.
// Unreadable files (missing, a folder, a symbolic link, not permitted, not UTF-8) answer false. Errors only for a
// path that is not inside the working tree (absolute, escaping, into .git), and when the folder is
// not a repository or git cannot run.
Expected<bool> has_conflict_markers_blocking(std::string_view repo_path, std::string_view path);

void conflicted_files_entry(CommandCall call, Runtime& rt);
void has_conflict_markers_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
