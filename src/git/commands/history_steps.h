// Steps shared by the history-changing commands (merge, rebase, revert, reset, pull, push).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "git/commands/entry_shapes.h"
#include "git/commands/results.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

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

// The continue step of an operation git paused on conflicts (`step` is its git command line, run
// with the editor shut). Unmerged files answer a conflict without running the step; on success the
// data holds `branch` (read before the step) and `after`. When the step fails, `recheck_conflicts`
// asks for the unmerged files again, so an operation that moved on and stopped at a later commit
// answers a conflict with the new list; otherwise, and when none are left, git's error output is
// the failure.
Expected<GitResult> continue_paused_step(std::string_view repo_path, const Args& step,
                                         bool recheck_conflicts);

// Runs an abort command line: exit status 0 is success, any other rejects with git's error output.
Status run_abort_step(std::string_view repo_path, const Args& step);

}  // namespace quarvel
