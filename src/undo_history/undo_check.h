// Whether an undo-history entry can still be undone. An entry records what its action left (the
// branch and the commit HEAD pointed at, the stash entry's own commit); before an undo runs, that
// is compared with the repository as it is now. The page shows the check in its confirmation, and
// the undo (undo_run.h) runs only against the state the user confirmed.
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
#include "undo_history/stored_action.h"
#include "util/expected.h"

namespace quarvel {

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

// The same check of an action already read. Its `state` sums up what it was checked against.
Expected<UndoCheck> check_stored_undo_blocking(std::string_view repo_path,
                                               const StoredUndoAction& action);

// The remote-tracking branch as the user reads it ("origin/main").
std::string tracking_branch_name(const BranchUpstream& upstream);

// One check per action, in order. A check whose query fails answers that entry blocked with the
// failure's text (the failure may pass; the others are answered all the same). Error: an empty or
// relative repository path.
Expected<std::vector<UndoCheck>> undo_preflight_blocking(std::string_view repo_path,
                                                         const std::vector<Json>& actions);

// undo_preflight {repoPath, actions}: undo_preflight_blocking.
void undo_preflight_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
