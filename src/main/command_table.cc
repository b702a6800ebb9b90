#include "main/command_table.h"

// Each area declares its entries beside its bodies.
#include "git/mod.h"

// (areas: working tree, diffs, line staging, commit)
#include "git/commands/commit.h"
#include "git/commands/diffs.h"
#include "git/commands/line_staging.h"
#include "git/commands/working_tree.h"

// (areas: graph, branches, stashes, console)
#include "git/commands/branches.h"
#include "git/commands/stashes.h"
#include "git/log.h"
#include "git/raw.h"

// (areas: merge, rebase, revert and reset, conflicts, remotes)
#include "git/commands/conflicts.h"
#include "git/commands/merge.h"
#include "git/commands/rebase.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"

// (area: undo history)
#include "undo_history/store.h"
#include "undo_history/undo_check.h"
#include "undo_history/undo_run.h"

namespace quarvel {
namespace {

// A row without a turn waits for its turn (RepoTurn::waits); only commands that change nothing in
// the repository say RepoTurn::none. A row without a WorkingTree writes the working tree; every
// other row says how it leaves it.
constexpr CommandRow kAsyncCommands[] = {
    // Repository, identity, availability.
    {"check_git_available", &check_git_available_entry, RepoTurn::none, WorkingTree::untouched},
    {"open_repo", &open_repo_entry, RepoTurn::none, WorkingTree::untouched},
    {"init_repo", &init_repo_entry, RepoTurn::none, WorkingTree::untouched},
    {"clone_repo", &clone_repo_entry, RepoTurn::none, WorkingTree::untouched},
    {"check_git_identity", &check_git_identity_entry, RepoTurn::none, WorkingTree::untouched},
    {"set_git_identity", &set_git_identity_entry, RepoTurn::waits, WorkingTree::untouched},

    // Working tree, diffs, line staging, commit.
    {"status", &status_entry, RepoTurn::none, WorkingTree::untouched},
    {"stage_file", &stage_file_entry, RepoTurn::waits, WorkingTree::untouched},
    {"unstage_file", &unstage_file_entry, RepoTurn::waits, WorkingTree::untouched},
    {"discard_file", &discard_file_entry},
    {"repo_fingerprint", &repo_fingerprint_entry, RepoTurn::none, WorkingTree::untouched},
    {"file_diff", &file_diff_entry, RepoTurn::none, WorkingTree::untouched},
    {"file_hunks", &file_hunks_entry, RepoTurn::none, WorkingTree::untouched},
    // The two hunk commands take `repoPath`, `path`, `hunkIndex` and `hunk`, the text of the hunk
    // as it was shown; the three line commands those and `lines`, the numbers picked in it.
    {"stage_hunk", &stage_hunk_entry, RepoTurn::waits, WorkingTree::untouched},
    {"discard_hunk", &discard_hunk_entry},
    {"diff_name_status", &diff_name_status_entry, RepoTurn::none, WorkingTree::untouched},
    {"stage_hunk_lines", &stage_hunk_lines_entry, RepoTurn::waits, WorkingTree::untouched},
    {"unstage_hunk_lines", &unstage_hunk_lines_entry, RepoTurn::waits, WorkingTree::untouched},
    {"discard_hunk_lines", &discard_hunk_lines_entry},
    {"commit", &commit_entry, RepoTurn::waits, WorkingTree::untouched},

    // Graph, branches, stashes, console.
    {"commit_graph", &commit_graph_entry, RepoTurn::none, WorkingTree::untouched},
    {"list_branches", &list_branches_entry, RepoTurn::none, WorkingTree::untouched},
    {"switch_branch", &switch_branch_entry},
    {"create_branch", &create_branch_entry},
    {"undo_create_branch", &undo_create_branch_entry},
    {"list_stashes", &list_stashes_entry, RepoTurn::none, WorkingTree::untouched},
    {"stash", &stash_entry},
    {"stash_pop", &stash_pop_entry},
    {"pop_stash", &pop_stash_entry},
    {"apply_stash", &apply_stash_entry},
    {"drop_stash", &drop_stash_entry, RepoTurn::waits, WorkingTree::untouched},
    {"run_raw_command", &run_raw_command_entry, RepoTurn::waits, WorkingTree::users_own},

    // Merge, rebase, revert and reset, conflicts, remotes.
    {"merge_preview", &merge_preview_entry, RepoTurn::none, WorkingTree::untouched},
    {"merge_branch", &merge_branch_entry},
    {"continue_merge", &continue_merge_entry, RepoTurn::waits, WorkingTree::untouched},
    {"abort_merge", &abort_merge_entry},
    {"rebase_preflight", &rebase_preflight_entry, RepoTurn::none, WorkingTree::untouched},
    {"rebase_branch", &rebase_branch_entry},
    {"rebase_status", &rebase_status_entry, RepoTurn::none, WorkingTree::untouched},
    {"continue_rebase", &continue_rebase_entry},
    {"abort_rebase", &abort_rebase_entry},
    {"revert_to_commit", &revert_to_commit_entry},
    {"revert_preflight", &revert_preflight_entry, RepoTurn::none, WorkingTree::untouched},
    {"continue_revert", &continue_revert_entry},
    {"abort_revert", &abort_revert_entry},
    {"reset_preflight", &reset_preflight_entry, RepoTurn::none, WorkingTree::untouched},
    {"reset_to_commit", &reset_to_commit_entry},
    {"hard_reset_to", &hard_reset_to_entry},
    {"uncommit_to", &uncommit_to_entry, RepoTurn::waits, WorkingTree::untouched},
    {"conflicted_files", &conflicted_files_entry, RepoTurn::none, WorkingTree::untouched},
    {"has_conflict_markers", &has_conflict_markers_entry, RepoTurn::none, WorkingTree::untouched},
    {"pull", &pull_entry},
    {"push", &push_entry, RepoTurn::waits, WorkingTree::untouched},
    {"force_push", &force_push_entry, RepoTurn::waits, WorkingTree::untouched},

    // Undo history.
    {"load_undo_history", &load_undo_history_entry, RepoTurn::none, WorkingTree::untouched},
    {"save_undo_history", &save_undo_history_entry, RepoTurn::none, WorkingTree::untouched},
    {"undo_preflight", &undo_preflight_entry, RepoTurn::none, WorkingTree::untouched},
    {"run_undo", &run_undo_entry},
};

}  // namespace

std::span<const CommandRow> async_commands() { return kAsyncCommands; }

}  // namespace quarvel
