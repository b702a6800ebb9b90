// Taking the current branch back to an earlier commit (the target): revert keeps history and adds
// one undoing commit per commit after the target; reset moves the branch (soft, mixed or hard);
// hard_reset_to and uncommit_to are the building blocks of undo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/history_steps.h"
#include "git/commands/results.h"
#include "git/commands/worktree_guard.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kNotInHistoryText =
    "that commit isn't in your current branch's history, so there's nothing to revert to.";
inline constexpr std::string_view kAlreadyCurrentText =
    "that's already the current commit, nothing to revert.";
inline constexpr std::string_view kBackedOutText =
    "quarvel backed this out automatically (git revert --abort). your repo is unchanged.";
inline constexpr std::string_view kMergedInTargetText =
    "that commit came into this branch through a merge, so reverting can't take the branch back to "
    "it. revert to a commit on the branch's own line instead: a merge's first parent, not one it "
    "brought in.";
inline constexpr std::string_view kUnknownResetModeText = "unknown reset mode";
inline constexpr std::string_view kUncommittedChangesText =
    "you have uncommitted changes - commit or stash them first, then undo.";

struct ResetPreflight {
  std::string current_branch;
  std::string target;                      // as the page sent it
  std::uint32_t commits = 0;               // commits in "<target>..HEAD": those the reset takes off
  std::uint32_t already_pushed_count = 0;  // how many of those the upstream has; 0 without one
  bool has_uncommitted_changes = false;    // untracked files included
};

void write_json(JsonOut& out, const ResetPreflight& preflight);

// What reverting the commits after one commit (`from`) up to another (`to`) makes. It follows the
// branch's own line, each commit's first parent from `to` back to `from`: a merge on that line is
// reverted against its first parent, the line the user was on, which takes back everything the
// merge brought in, so the commits it brought in are not reverted one by one. A `from` off that
// line (it came in through a merge) can't be reverted to.
struct RevertPlan {
  std::uint32_t commits = 0;  // the revert commits it makes, one per commit on the line; 0: none
  std::uint32_t merges = 0;   // how many of those commits are merges
  std::string refusal;        // kMergedInTargetText when `from` is off the line; empty otherwise
};

// The plan for `from`..`to` (full hashes or names; `from` an ancestor of `to`). Error: the runner's
// text or git's.
Expected<RevertPlan> plan_revert(std::string_view repo_path, std::string_view from,
                                 std::string_view to);

// What the revert confirmation shows before `revert_to_commit` runs: the plan for the target, and
// why the revert would be refused, with the revert's own refusal texts (outside the history,
// already current, a target a merge brought in, untracked files in the way).
struct RevertPreflight {
  std::string target;         // as the page sent it
  std::uint32_t commits = 0;  // the revert commits it makes
  std::uint32_t merges = 0;   // of those, the merges reverted against their first parent
  std::string reason;         // empty when the revert can run
};

void write_json(JsonOut& out, const RevertPreflight& preflight);

// Targets given as hashes (or their prefixes) are resolved as commits, never as refs
// (resolve_commit_id), and git is handed the full hash; a target that names no single commit
// answers a failed result with the resolution's text. Names (HEAD, a branch) reach git as names.

// `git revert --no-edit <target>..HEAD` with no editor; with merges on the way,
// `git revert --no-edit -m 1 --first-parent <target>..HEAD` (plan_revert). Refuses (as a failed
// result, before git's revert runs) a target outside the branch's history, a target that is HEAD
// and a target a merge brought in. A stop on conflicts
// answers a conflict with the target; any other failure is backed out, leaving index and working
// tree as they were: `git revert --abort` when reverts were committed or when git applied the first
// one without committing it (a failing hook or commit signing), `git revert --quit` when git
// touched nothing, so staged work survives. Errors: a target that starts with "-", a runner error,
// a failing conflict query.
Expected<GitResult> revert_to_commit_blocking(std::string_view repo_path, std::string_view target);

// `git revert --no-edit <from>..<to>` the same way (merges as above): the commits after `from` up
// to `to`, committed on top of HEAD; `to` must be in the branch's history and `from` in `to`'s
// (kNotInHistoryText otherwise). A stop on conflicts answers a conflict with `from` as its target.
Expected<GitResult> revert_range_blocking(std::string_view repo_path, std::string_view from,
                                          std::string_view to);

// `git revert --continue` once nothing is unmerged; a later commit that stops again answers a
// conflict with the new files. No automatic abort here.
Expected<GitResult> continue_revert_blocking(std::string_view repo_path);

// `git revert --abort`, unless files changed since the pause that discard_files does not name
// (abort_after_check); git's error output when it fails (no revert in progress, say).
Expected<AbortOutcome> abort_revert_blocking(std::string_view repo_path,
                                             const std::vector<std::string>& discard_files = {});

// What revert_to_commit would do and whether it would refuse. Errors: a target that starts with
// "-", the runner's text or git's.
Expected<RevertPreflight> revert_preflight_blocking(std::string_view repo_path,
                                                    std::string_view target);

// Errors: a target that starts with "-", a runner error, git's rev-list output for a target it
// cannot resolve.
Expected<ResetPreflight> reset_preflight_blocking(std::string_view repo_path,
                                                  std::string_view target);

// How far a reset goes: the branch only (soft), the index too (mixed), or the working tree too
// (hard).
enum class ResetMode { soft, mixed, hard };

// The mode the page names: exactly "soft", "mixed" or "hard"; none for any other text.
std::optional<ResetMode> parse_reset_mode(std::string_view text);

// `git reset --soft|--mixed|--hard <target>`; the data's `mode` is the mode's name. A hard reset
// discards uncommitted changes (the preflight lets the page warn first), but never an untracked or
// ignored file it would write over: while the working-tree guard names one (untracked_in_the_way
// of the target), it answers a failed result with the reset's refusal text and runs no reset.
Expected<GitResult> reset_to_commit_blocking(std::string_view repo_path, std::string_view target,
                                             ResetMode mode);
// The same with the mode as the page names it: any other text answers a failed result ("git
// reset", "unknown reset mode") without running git.
Expected<GitResult> reset_to_commit_blocking(std::string_view repo_path, std::string_view target,
                                             std::string_view mode);

// Why a hard reset to target must not run now, or none: kUncommittedChangesText for any change
// status shows (untracked files included), else the working-tree guard's text (untracked_in_the_way
// of the target). Error: the runner's
// or git's text.
Expected<std::optional<std::string>> hard_reset_obstacle(std::string_view repo_path,
                                                         std::string_view target);

// `git reset --hard <target>`, refused (a failed result) while hard_reset_obstacle names one.
// Data: `before` and `after` (short), `beforeHash` (HEAD before, full) and `left` (HEAD after:
// {branch, head}), as for every reset here.
Expected<GitResult> hard_reset_to_blocking(std::string_view repo_path, std::string_view target);

// `git reset --soft <target>`: the undone commits' changes stay staged.
Expected<GitResult> uncommit_to_blocking(std::string_view repo_path, std::string_view target);

void revert_to_commit_entry(CommandCall call, Runtime& rt);
void revert_preflight_entry(CommandCall call, Runtime& rt);
void continue_revert_entry(CommandCall call, Runtime& rt);
void abort_revert_entry(CommandCall call, Runtime& rt);
void reset_preflight_entry(CommandCall call, Runtime& rt);
void reset_to_commit_entry(CommandCall call, Runtime& rt);
void hard_reset_to_entry(CommandCall call, Runtime& rt);
void uncommit_to_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
