#include "main/command_table.h"

// Each area declares its entries beside its bodies.
#include "git/mod.h"

// (areas: working tree, diffs, line staging, commit)

// (areas: graph, branches, stashes, console)

// (areas: merge, rebase, revert and reset, conflicts, remotes)

// (area: undo history)

namespace quarvel {
namespace {

constexpr CommandRow kAsyncCommands[] = {
    // Repository, identity, availability.
    {"check_git_available", &check_git_available_entry},

    // Working tree, diffs, line staging, commit.

    // Graph, branches, stashes, console.

    // Merge, rebase, revert and reset, conflicts, remotes.

    // Undo history.
};

}  // namespace

std::span<const CommandRow> async_commands() { return kAsyncCommands; }

}  // namespace quarvel
