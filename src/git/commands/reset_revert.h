// Taking the current branch back to an earlier commit (the target): revert keeps history and adds
// one undoing commit per commit after the target; reset moves the branch (soft, mixed or hard);
// hard_reset_to and uncommit_to are the building blocks of undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/commands/results.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kNotInHistoryText =
    "that commit isn't in your current branch's history, so there's nothing to revert to.";
inline constexpr std::string_view kAlreadyCurrentText =
    "that's already the current commit, nothing to revert.";
inline constexpr std::string_view kBackedOutText =
    "quarvel backed this out automatically (git revert --abort). your repo is unchanged.";
inline constexpr std::string_view kUnknownResetModeText = "unknown reset mode";
inline constexpr std::string_view kUncommittedChangesText =
    "you have uncommitted changes - commit or stash them first, then undo.";

struct ResetPreflight {
  std::string current_branch;
  std::string target;         // as the page sent it
  std::uint32_t commits = 0;  // commits in "<target>..HEAD": those the reset takes off
  std::uint32_t already_pushed_count = 0;  // how many of those the upstream has; 0 without one
  bool has_uncommitted_changes = false;    // untracked files included
};

void write_json(JsonOut& out, const ResetPreflight& preflight);

// `git revert --no-edit <target>..HEAD` with no editor. Refuses (as a failed result, before git's
// revert runs) a target outside the branch's history and a target that is HEAD. A stop on conflicts
// answers a conflict with the target; any other failure is backed out, leaving index and working
// tree as they were: `git revert --abort` when reverts were committed or when git applied the first
// one without committing it (a failing hook or commit signing), `git revert --quit` when git
// touched nothing, so staged work survives. Errors: a target that starts with "-", a runner error,
// a failing conflict query.
Expected<GitResult> revert_to_commit_blocking(std::string_view repo_path, std::string_view target);

// `git revert --continue` once nothing is unmerged; a later commit that stops again answers a
// conflict with the new files. No automatic abort here.
Expected<GitResult> continue_revert_blocking(std::string_view repo_path);

// `git revert --abort`; git's error output when it fails.
Status abort_revert_blocking(std::string_view repo_path);

// Errors: a target that starts with "-", a runner error, git's rev-list output for a target it
// cannot resolve.
Expected<ResetPreflight> reset_preflight_blocking(std::string_view repo_path,
                                                  std::string_view target);

// `git reset --soft|--mixed|--hard <target>`. A mode other than exactly "soft", "mixed" or "hard"
// answers a failed result ("git reset", "unknown reset mode") without running git. A hard reset
// discards uncommitted changes: the preflight lets the page warn first.
Expected<GitResult> reset_to_commit_blocking(std::string_view repo_path, std::string_view target,
                                             std::string_view mode);

// `git reset --hard <target>`, refused while the working tree or the index has any change.
Expected<GitResult> hard_reset_to_blocking(std::string_view repo_path, std::string_view target);

// `git reset --soft <target>`: the undone commits' changes stay staged.
Expected<GitResult> uncommit_to_blocking(std::string_view repo_path, std::string_view target);

void revert_to_commit_entry(CommandCall call, Runtime& rt);
void continue_revert_entry(CommandCall call, Runtime& rt);
void abort_revert_entry(CommandCall call, Runtime& rt);
void reset_preflight_entry(CommandCall call, Runtime& rt);
void reset_to_commit_entry(CommandCall call, Runtime& rt);
void hard_reset_to_entry(CommandCall call, Runtime& rt);
void uncommit_to_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
