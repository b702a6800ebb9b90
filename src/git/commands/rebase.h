// Replaying the current branch's own commits on top of a target: the preflight, the rebase, its
// progress read from git's rebase folder, and the two ways out of a rebase stopped on conflicts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/commands/history_steps.h"
#include "git/commands/results.h"
#include "util/expected.h"

namespace quarvel {

struct RebasePreflight {
  std::string current_branch;
  std::string target;                      // as the page sent it
  std::uint32_t total_commits = 0;         // commits in "<target>..HEAD": those the rebase replays
  std::uint32_t already_pushed_count = 0;  // how many of those the upstream has; 0 without one
  bool has_upstream = false;
  std::optional<std::string> upstream;
};

struct RebaseStatus {
  bool in_progress = false;
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};

void write_json(JsonOut& out, const RebasePreflight& preflight);
void write_json(JsonOut& out, const RebaseStatus& status);

// Errors: a target that starts with "-", a runner error, git's rev-list output for a target it
// cannot resolve.
Expected<RebasePreflight> rebase_preflight_blocking(std::string_view repo_path,
                                                    std::string_view target);

// `git rebase <target>` with no editor. A stop on conflicts answers a conflict with the branch, the
// files and the target, and leaves the rebase paused. Refused before git runs, with the
// working-tree guard's text, while checking the target out or picking one of the branch's commits
// onto it would write over a file git does not hold. In both, a local branch's name means that
// branch whatever else is named alike (branch_target).
Expected<GitResult> rebase_branch_blocking(std::string_view repo_path, std::string_view target);

// Reads <repo>/.git/rebase-merge (msgnum, end) or else <repo>/.git/rebase-apply (next, last). Runs
// no git; never fails: no folder is "not in progress", an unreadable counter is 0.
RebaseStatus rebase_status_blocking(std::string_view repo_path);

// A counter file's text read as a count; 0 when missing, unreadable, not UTF-8 or not a number.
std::uint32_t read_rebase_counter(const std::filesystem::path& folder, std::string_view file_name);

// Goes on once nothing is unmerged; a later commit that stops again answers a conflict with the new
// files (and no target: the page keeps its own). Refused, with the working-tree guard's text,
// while a commit still to pick would write over a file git does not hold.
Expected<GitResult> continue_rebase_blocking(std::string_view repo_path);

// `git rebase --abort`, unless files changed since the pause that discard_files does not name
// (abort_after_check); git's error output when it fails.
Expected<AbortOutcome> abort_rebase_blocking(std::string_view repo_path,
                                             const std::vector<std::string>& discard_files = {});

void rebase_preflight_entry(CommandCall call, Runtime& rt);
void rebase_branch_entry(CommandCall call, Runtime& rt);
void rebase_status_entry(CommandCall call, Runtime& rt);
void continue_rebase_entry(CommandCall call, Runtime& rt);
void abort_rebase_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
