// Stash entries: saving changes, listing the entries, applying, popping and dropping them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/results.h"
#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

struct StashEntry {
  std::string stash_ref;              // stash@{0}, newest first
  std::string message;                // the reflog subject as git prints it
  std::optional<std::string> branch;  // taken from the subject; none when it names no branch
  std::string date;                   // relative committer date
};

void write_json(JsonOut& out, const StashEntry& entry);

// The list's format: selector, relative committer date and subject, separated by U+001F. The
// subject is last, so that one holding U+001F (a label can) shifts no other field.
inline constexpr std::string_view kStashListFormat = "--format=%gd%x1f%cr%x1f%gs";

// One line of kStashListFormat; none for fewer than three fields. The subject is the rest of the
// line after the second separator.
std::optional<StashEntry> parse_stash_line(std::string_view line);

// What git names the branch of a stash made on a detached HEAD ("WIP on (no branch): ...").
inline constexpr std::string_view kStashNoBranch = "(no branch)";

// The branch named by a stash subject ("WIP on main: ...", "On feature/x: label"), or none (also
// for a stash made on a detached HEAD).
std::optional<std::string> stash_subject_branch(std::string_view subject);

inline constexpr std::string_view kNothingToStashText =
    "the chosen files have no changes to stash.";
inline constexpr std::string_view kOnlyUntrackedToStashText =
    "nothing was stashed: the only changes are untracked files, and a stash of all changes leaves "
    "those where they are. choose the files to stash them too.";

inline constexpr std::string_view kStashGoneText =
    "that stash is no longer in your stash list (it was popped or dropped), so there's nothing to "
    "bring back.";
inline constexpr std::string_view kStashMovedText =
    "your stash list changed just now, so nothing was popped. try again.";

// Saves the tracked changes (or exactly the given paths, untracked ones included) as a new entry,
// with the trimmed message as its label when one is given. Given paths are relative to the top of
// the working tree and literal (never patterns); the stash then runs at the top level. A given
// path that is not inside the working tree rejects the call before git runs (git/paths.h).
// Whether an entry was made is read from the stash ref before and after: every answer's data
// holds `entryMade` and `stashCommit` (the new entry's full hash, null without one). A success's
// data also holds `taken` (the chosen paths, when given) and `stillChanged` (every path status
// lists once the stash ran: what it left, untracked files included), and `after` counts those. A run that
// made no entry for chosen paths (they have no changes) answers a failed result with git's words;
// one without chosen paths while the only changes are untracked files answers a failed result with
// kOnlyUntrackedToStashText. Refused before git runs (a failed result with the working-tree guard's
// text, no entry made) while putting HEAD's version back would write over a file git does not
// hold. Otherwise fails only on a runner error.
Expected<GitResult> stash_blocking(std::string_view repo_path,
                                   const std::optional<std::string>& message,
                                   const std::optional<std::vector<std::string>>& paths);

// Applying or popping an entry (every function below but the drop) is refused, as a failed result
// naming them, while the working-tree guard finds anything on disk that the entry would write over
// and the index does not hold (writes_of_stash: what the entry changes from its base, and its
// untracked part): git would write over ignored ones without a word, and apply half an entry. An
// apply or a pop that stops on conflicts answers a conflict (branch, files, and the entry as its
// target); a pop keeps the entry then.

// `git stash pop` of the newest entry; data is empty.
Expected<GitResult> stash_pop_blocking(std::string_view repo_path);

// `git stash pop|apply|drop <ref>`; data holds stashRef on success. A ref starting with "-" is
// refused before git runs.
Expected<GitResult> pop_stash_blocking(std::string_view repo_path, std::string_view stash_ref);
Expected<GitResult> apply_stash_blocking(std::string_view repo_path, std::string_view stash_ref);
Expected<GitResult> drop_stash_blocking(std::string_view repo_path, std::string_view stash_ref);

// The place ("stash@{2}") of the entry whose stash commit is `commit` (a full hash), or none when
// no entry has it. Error: git's error output when the list fails, the runner's text.
Expected<std::optional<std::string>> stash_ref_of_commit(std::string_view repo_path,
                                                         std::string_view commit);

// `git stash pop stash@{n}` of exactly the entry whose stash commit is `commit`, found by that
// commit and checked again just before the pop. A failed result with kStashGoneText when no entry
// has it, with kStashMovedText when its place changed in between; without a pop, the result's
// command shows the queries that ran instead (the list, then the check of the place).
Expected<GitResult> pop_stash_commit_blocking(std::string_view repo_path, std::string_view commit);

// The entries, newest first; a failed list gives git's error output.
Expected<std::vector<StashEntry>> list_stashes_blocking(std::string_view repo_path);

void stash_entry(CommandCall call, Runtime& rt);
void stash_pop_entry(CommandCall call, Runtime& rt);
void pop_stash_entry(CommandCall call, Runtime& rt);
void apply_stash_entry(CommandCall call, Runtime& rt);
void drop_stash_entry(CommandCall call, Runtime& rt);
void list_stashes_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
