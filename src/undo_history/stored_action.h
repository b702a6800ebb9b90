// The stored undo action: an undo-history entry's `action` member, as the page records it and as
// undo_preflight and run_undo take it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "git/commands/remotes.h"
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
  // Whether the undo is a hard reset (a pull's, or a reset's in hard or an unrecorded mode).
  bool undone_by_hard_reset() const;
};

inline constexpr std::string_view kUnreadableUndoText = "this undo entry can't be read.";

// Reads a stored action. Errors: kUnreadableUndoText for anything but an object of one of the eight
// kinds with the texts its kind needs; a value that starts with "-" (safety rule), with its text.
Expected<StoredUndoAction> parse_stored_undo_action(const Json& action);

}  // namespace quarvel
