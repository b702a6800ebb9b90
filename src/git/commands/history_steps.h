// Steps shared by the history-changing commands (merge, rebase, revert, reset, pull, push).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "git/commands/entry_shapes.h"
#include "git/commands/results.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

// Refuses a target (a commit or a branch the page names) that would read as an option.
Status check_target(std::string_view target);

// The revision git is handed for a merge's or a rebase's target as the page names it: a local
// branch's name as "refs/heads/<name>" when git would read the name as something else (a tag of the
// same name wins git's lookup over the branch); any other target unchanged. Error: the runner's
// text.
Expected<std::string> branch_target(std::string_view repo_path, std::string_view target);

// The current branch read before an action runs, or the empty text when reading it met a runner
// error: the action goes on either way.
std::string branch_or_empty(std::string_view repo_path);

// The standard output of `git rev-parse HEAD`, whatever its exit status (a repository without
// commits prints nothing useful). Error: the runner's text.
Expected<std::string> head_output(std::string_view repo_path);

// The standard output of a `rev-list --count ...` run read as a count whatever its exit status: a
// failed or unreadable run counts 0. Error: the runner's text.
Expected<std::uint32_t> count_output(std::string_view repo_path, const Args& args);

// How many of the `total` commits of a range the current branch's upstream already has: `total`
// less the count of those it lacks ("rev-list --count <range> --not @{u}"), never below 0. The
// upstream is named "@{u}", not by the name the repository gives it, which may read as an option
// ("--output=<file>") or be taken for a local branch of the same name. Error: the runner's text.
Expected<std::uint32_t> already_pushed_count(std::string_view repo_path, const std::string& range,
                                             std::uint32_t total);

// The range of the commits after a target on the current branch: target + "..HEAD".
inline std::string range_after(std::string_view target) { return std::string(target) + "..HEAD"; }

// The answer of a step that failed and may have stopped on conflicts: when git left unmerged files,
// a conflict naming `branch`, `target` and the files; otherwise what `otherwise` answers (a plain
// failure, or one read further). Error: the runner's text, or git's when the files can't be listed.
Expected<GitResult> conflict_or(std::string_view repo_path, std::string command, std::string branch,
                                std::string target, const std::function<GitResult()>& otherwise);

// Whether a continue step that failed may have stopped again on a later commit's conflicts.
enum class ConflictRecheck {
  none,   // the step finishes the operation (a merge commit): a failure leaves nothing new unmerged
  after,  // the step goes on through further commits (rebase, revert), which may stop again
};

// The continue step of an operation git paused on conflicts (`step` is its git command line, run
// with the editor shut). Unmerged files answer a conflict without running the step; on success the
// data holds `branch` (read before the step) and `after`. When the step fails, ConflictRecheck::after
// asks for the unmerged files again, so an operation that moved on and stopped at a later commit
// answers a conflict with the new list; otherwise, and when none are left, git's error output is
// the failure. `resolved`: the files the operation had stopped on, told with its success.
Expected<GitResult> continue_paused_step(std::string_view repo_path, const Args& step,
                                         ConflictRecheck recheck,
                                         std::vector<std::string> resolved = {});

// Runs an abort command line: exit status 0 is success, any other rejects with git's error output.
Status run_abort_step(std::string_view repo_path, const Args& step);

// The operations whose abort checks first for work done during the pause.
enum class PausedKind {
  merge,   // `merge --abort` resets the index (and the files it differs in) to HEAD
  rebase,  // `rebase --abort` resets the index and the working tree to the branch as it was
  revert,  // `revert --abort` resets the index (and the files it differs in) to the commit the
           // revert started from, as a merge's abort does
};

// The files an abort would throw away although they were changed after git paused: the index (for
// a rebase also the working tree) compared with what the paused operation itself left there, which
// is its merge of the commit it stopped at done again (`merge-tree --write-tree`; for a revert, the
// merge that takes that commit back); the files that
// merge leaves conflicted are the operation's own and never counted. When that merge cannot be
// done again, the comparison is with HEAD, minus the files unmerged now (more files, never fewer).
// Sorted. Errors: the runner's text, or git's when a diff or the list of unmerged files fails.
Expected<std::vector<std::string>> changes_since_pause(std::string_view repo_path, PausedKind kind);

// The files the paused operation's own merge of the commit it stopped at leaves conflicted (the same
// merge done again as for changes_since_pause), sorted: what the user had to resolve, read while git
// still holds the operation. Empty when no such operation is under way. Errors: the runner's text,
// or git's when that merge cannot be done again.
Expected<std::vector<std::string>> conflicted_at_pause(std::string_view repo_path, PausedKind kind);

// What an abort answers: aborted, or refused because files changed since the pause that the user
// has not confirmed to throw away. JSON: null when aborted, else {"changed_since_pause": [...]}.
struct AbortOutcome {
  bool aborted = false;
  std::vector<std::string> changed_since_pause;  // all of them, confirmed or not
};
void write_json(JsonOut& out, const AbortOutcome& outcome);

// Runs the abort step unless a file returned by changes_since_pause is missing from `confirmed` (the
// files the user agreed to throw away, as the page showed them): then nothing runs and the answer
// names them all. The check runs here, just before the step, whatever the page saw earlier. Before
// it, the working-tree guard: an abort that would write over a file git does not hold (a merge's or
// a revert's going back to the commit it started from, a rebase's to the branch as it was) is
// rejected with the guard's text. Errors: those, and those of changes_since_pause and run_abort_step.
Expected<AbortOutcome> abort_after_check(std::string_view repo_path, PausedKind kind,
                                         const Args& step,
                                         const std::vector<std::string>& confirmed);

// The entry of an abort command: arguments `repoPath` and the optional `discardFiles` (a list of
// texts, the confirmed files).
void abort_entry(CommandCall call, Runtime& rt, PausedKind kind, Args step);

}  // namespace quarvel
