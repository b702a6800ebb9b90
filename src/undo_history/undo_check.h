// Whether an undo-history entry can still be undone, and undoing it. An entry records what its
// action left (the branch and the commit HEAD pointed at, the stash entry's own commit); before an
// undo runs, that is compared with the repository as it is now. The page shows the check in its
// confirmation, and the undo runs only against the state the user confirmed: it is checked again
// right before anything changes, and refused when it differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/remotes.h"
#include "git/commands/results.h"
#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

// reset stays last: the stored action's test walks the kinds from pull to it.
enum class UndoKind { pull, push, stash, commit, switch_branch, create_branch, revert, reset };

// A stored action (the entry's `action` member), in the page's form: `kind` and the members its
// kind needs (`targetHash`; `mode` for a reset; `targetBranch`; `name` and `startPoint`), and, for
// entries recorded with them, `branch` and `head` (what the action left), `stashCommit`, and for a
// push `pushedTo` (where it went: {remote, branch, trackingRef}) and `reverted` (the revert commit
// an earlier undo made and could not push).
struct StoredUndoAction {
  UndoKind kind = UndoKind::commit;
  std::string target;         // targetHash: the commit the undo returns to (upstream's, for a push)
  std::string mode;           // a reset's mode; empty when not recorded (undone as a hard reset)
  std::string target_branch;  // switchBranch
  std::string name;           // createBranch
  std::string start_point;    // createBranch
  std::string stash_commit;   // stash; empty when not recorded
  std::optional<std::string> branch;  // the branch the action left checked out ("" = detached)
  std::string head;                   // the commit the action left HEAD at; empty when not recorded
  std::optional<BranchUpstream> pushed_to;  // push: where it went; none when not recorded
  std::string reverted;  // push: the revert commit already made and not pushed; empty when none

  // Whether the entry holds what its action left.
  bool recorded() const;
};

inline constexpr std::string_view kUnreadableUndoText = "this undo entry can't be read.";

// Reads a stored action. Errors: kUnreadableUndoText for anything but an object of one of the eight
// kinds with the texts its kind needs; a value that starts with "-" (safety rule), with its text.
Expected<StoredUndoAction> parse_stored_undo_action(const Json& action);

// ready: the repository holds exactly what the action left; changed: the undo can run but takes
// more than the action made (the commits are listed); blocked: it can't run now, and may later
// (another branch is checked out, uncommitted changes); stale: the action no longer stands, so
// there is nothing to undo.
enum class UndoStatus { ready, changed, blocked, stale };

struct UndoCommit {
  std::string hash;     // full
  std::string subject;  // at most kUndoSubjectBound bytes
};

inline constexpr std::size_t kUndoListedCommits = 20;
inline constexpr std::size_t kUndoSubjectBound = 200;

struct UndoCheck {
  UndoStatus status = UndoStatus::ready;
  std::string reason;     // blocked and stale: why, as the user reads it; empty otherwise
  bool recorded = false;  // the entry holds what its action left
  std::string branch;     // the branch the undo acts on; empty when none
  // Commits the undo takes off the branch beyond the action's own (for an entry without what its
  // action left: every commit it takes off); for a push, the commits on top of the pushed ones
  // that the remote doesn't have. Newest first, at most kUndoListedCommits of commit_count.
  std::vector<UndoCommit> commits;
  std::uint32_t commit_count = 0;
  // Of the commits the undo takes off the branch (commit, revert, reset), how many its upstream
  // already has: the undo then diverges the branch from the shared history, as a reset past them.
  std::uint32_t already_pushed_count = 0;
  // push: the merges among the commits reverted, each reverted against its first parent.
  std::uint32_t merges = 0;
  std::string stash_ref;      // stash: the entry that will be popped ("stash@{1}")
  std::string stash_message;  // and its subject
  // What the undo was checked against (branch, HEAD, the stash's commit, the outcome): run_undo
  // refuses unless the repository still gives the same.
  std::string state;

  // Internal: the resolved target (full hash) and the stash entry's commit; for a push, where the
  // revert is pushed, what the remote-tracking branch held, and the revert already made.
  std::string target;
  std::string stash_commit;
  std::optional<BranchUpstream> push_to;
  std::string remote_tip;
  std::string reverted;
};

void write_json(JsonOut& out, const UndoCommit& commit);
void write_json(JsonOut& out, const UndoCheck& check);

// Checks one action against the repository now. An action that can't be read is stale with
// kUnreadableUndoText, and so is one whose recorded commits are gone from the repository. A push is
// checked against the remote-tracking branch it went to: stale when that no longer holds the pushed
// commits, blocked when the branch now follows another upstream or when the remote has moved on
// (the push of the revert would be refused). Error: the runner's text, or git's when a query fails.
Expected<UndoCheck> check_undo_blocking(std::string_view repo_path, const Json& action);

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

// One check per action, in order. A check whose query fails answers that entry blocked with the
// failure's text (the failure may pass; the others are answered all the same). Error: an empty or
// relative repository path.
Expected<std::vector<UndoCheck>> undo_preflight_blocking(std::string_view repo_path,
                                                         const std::vector<Json>& actions);

// undo_preflight {repoPath, actions}: undo_preflight_blocking.
void undo_preflight_entry(CommandCall call, Runtime& rt);
// run_undo {repoPath, action, expectedState}: a GitResult.
void run_undo_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
