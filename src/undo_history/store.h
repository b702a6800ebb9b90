// The undo-history store: each repository's undo list in `.git/quarvel-undo-history.json`, and the
// two commands that carry it between the page and the disk. The page owns the list (its order, its
// length, its contents); the store keeps exactly what it is given and nothing in memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "undo_history/entry.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr const char* kUndoHistoryFileName = "quarvel-undo-history.json";

// The largest history file that is read or written.
inline constexpr std::size_t kUndoHistoryFileBound = 64u * 1024 * 1024;
inline constexpr std::string_view kUndoHistoryTooLargeText =
    "the undo history is larger than 64 MiB.";
inline constexpr std::string_view kUndoHistoryNotAFileText =
    "the undo history's place holds something other than a file.";

// The file in the repository's own git folder (git_folder_of): a subfolder of a working tree and a
// linked worktree find theirs; <repo_path>/.git/<file name> when git finds no repository there.
std::filesystem::path undo_history_file(std::string_view repo_path);

// The stored list in file order. No file (no repository, no git folder), or a file holding only
// white space, gives the empty list. Only a regular file (or a link to one) of at most
// kUndoHistoryFileBound bytes is read. Errors: an empty or relative repository path (refused
// before the disk is touched); the file system's text when the file cannot be read (a folder
// there: "Is a directory (os error 21)"); kUndoHistoryNotAFileText for a FIFO, a device or a
// socket; kUndoHistoryTooLargeText; "stream did not contain valid UTF-8"; the reader's text with
// its line and column when the file is malformed.
Expected<std::vector<UndoHistoryEntry>> load_undo_history_blocking(std::string_view repo_path);

// Replaces the stored list with entries, in the given order. The text goes to a temporary file in the
// same folder that is then renamed over the old one, so a failed or interrupted save never leaves a
// cut-off file and a symbolic link at the file's place is replaced, not followed. Saves to one file
// take turns through an advisory lock on `quarvel-undo-history.json.lock` beside it. No folder is
// created. Nothing that load would refuse is written: an action nested too deeply (see
// check_undo_history_nesting) or a text above kUndoHistoryFileBound is refused first. Errors: an
// empty or relative repository path; those refusals; the file system's text (no git folder).
Status save_undo_history_blocking(std::string_view repo_path,
                                  const std::vector<UndoHistoryEntry>& entries);

// load_undo_history {repoPath}: the list as a compact JSON array.
void load_undo_history_entry(CommandCall call, Runtime& rt);
// save_undo_history {repoPath, entries}: null. A refused entry rejects the call before the body runs.
void save_undo_history_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
