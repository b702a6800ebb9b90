// The working tree: the changed files, whole-file staging, unstaging and discarding, and the
// fingerprint the page polls to notice changes made outside the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "util/expected.h"

namespace quarvel {

// One changed path.
struct FileStatus {
  std::string path;          // relative to the working tree's top level; for a rename, the new path
  bool staged = false;       // the index holds a change (X is neither ' ' nor '?')
  std::string status_label;  // one of the labels of status_label()
};

void write_json(JsonOut& out, const FileStatus& status);

// The label for git's two status letters: "untracked", "modified (+ more unstaged)", "modified",
// "staged", "deleted" or "changed".
std::string status_label(char x, char y);

// Parses `git status --porcelain=v1 -z`. Entries are NUL-terminated and their paths unquoted; a
// rename or copy is followed by one more entry, its old path:
//
//   "R  new.txt\0old.txt\0 M my file.txt\0?? notes/\0"
//
// Entries of 3 bytes or fewer are skipped.
std::vector<FileStatus> parse_status_z(std::string_view output);

inline constexpr std::string_view kCouldntRemovePrefix = "couldn't remove ";

// Every body takes the repository folder (the top level of its working tree or a folder below it;
// per-file commands run in the top level) and a path relative to the top level, as status gives it.
// Errors: the runner's texts, git's standard error, the path checks of git/paths.h.
Expected<std::vector<FileStatus>> status_blocking(std::string_view repo_path);
Status stage_file_blocking(std::string_view repo_path, std::string_view path);
Status unstage_file_blocking(std::string_view repo_path, std::string_view path);
// A tracked file goes back to the index's content (staged changes stay). A file that git lists as
// untracked is removed from the disk ("couldn't remove {path}: {reason}" when that fails, a folder
// included); nothing is removed unless git said so.
Status discard_file_blocking(std::string_view repo_path, std::string_view path);
// "{HEAD}|{branch}|{status}": compared for equality only.
Expected<std::string> repo_fingerprint_blocking(std::string_view repo_path);

void status_entry(CommandCall call, Runtime& rt);
void stage_file_entry(CommandCall call, Runtime& rt);
void unstage_file_entry(CommandCall call, Runtime& rt);
void discard_file_entry(CommandCall call, Runtime& rt);
void repo_fingerprint_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
