// Undoing an undo-history entry: checked again right before anything changes, and refused when the
// repository differs from what the user confirmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/commands/results.h"
#include "json/json_out.h"
#include "undo_history/undo_check.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kUndoMovedText =
    "the repository changed after you confirmed, so nothing was undone. try again to see what it "
    "would change now.";

// Runs the undo of `action` when check_undo_blocking still answers ready or changed with the
// given state. Refusals answer a failed result whose data holds `refusal`: "stale", "blocked" or
// "moved" (kUndoMovedText); nothing of the undo ran, and its command shows the queries of the check,
// which did (joined with " && "). The undo itself, by kind: pull and a hard (or unrecorded)
// reset: hard_reset_to; a soft or mixed reset: reset_to_commit in that mode; commit and revert:
// uncommit_to; stash: the entry found by its own commit is popped (pop_stash_commit_blocking);
// switchBranch: switch_branch; createBranch: undo_create_branch; push: the remote's branch is asked
// for first and must still be where the check found it ("blocked" otherwise, nothing done); then
// exactly the pushed commits are reverted (revert_range_blocking) and, when nothing stands on top
// of them, the revert is pushed to the branch the push went to and nowhere else (data `pushed`); a
// revert stopped on conflicts answers the conflict. A push refused after the revert was made
// answers the push's failure with `revertKept` (the revert commit, which stays on the branch) and
// `branch`; an entry with `reverted` only pushes. Error: the runner's text.
Expected<GitResult> run_undo_blocking(std::string_view repo_path, const Json& action,
                                      std::string_view expected_state);

// What an undo adds to the data of the command it ran: a refusal's kind; a push's undo, whether the
// revert was pushed and, when its push failed, the revert commit that stays and the branch.
struct UndoRefusal {
  std::string refusal;  // stale, blocked or moved
};
struct PushUndone {
  bool pushed = false;
  std::optional<std::string> revert_kept;
  std::optional<std::string> branch;
};
Json to_json(const UndoRefusal& data);
Json to_json(const PushUndone& data);

// run_undo {repoPath, action, expectedState}: a GitResult.
void run_undo_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
