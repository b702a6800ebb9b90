// The table of the program's own commands: each name and the entry that answers it.
#pragma once

#include <span>
#include <string_view>

#include "command/entry.h"

namespace quarvel {

// Whether a command's calls on one repository wait for each other. git does not keep two commands
// that write the index, HEAD or the working tree from undoing each other: `git commit` reads the
// index before it takes the index's lock and writes back what it read, so a file staged meanwhile
// is unstaged again; `git checkout -b NAME HEAD` resolves HEAD before a commit moves it, then
// switches the working tree back to the commit before. So those calls take turns per repository.
enum class RepoTurn {
  // May change the index, HEAD, refs, the stash or the working tree: starts once every earlier
  // such call on the same repository path has answered, in the order the calls came.
  waits,
  // Only reads (git's own index refreshes while reading check that the index is still the one
  // they read before they write it): starts at once, also while an action runs.
  none,
};

// Whether a command writes the files of a working tree. Every command that may is asked about by the
// working-tree guard's test (src/git/commands/worktree_guard_test.cc), which takes its list of
// writers from this table: a row says otherwise only for a command that leaves the tree alone.
enum class WorkingTree {
  // May write, replace or remove files of the working tree: asks the working-tree guard
  // (git/commands/worktree_guard.h) before git runs.
  writes,
  // Reads, or changes only the index, refs, the config or the stash list.
  untouched,
  // Runs the command line the user typed (the console): what it writes is the user's own call.
  users_own,
};

struct CommandRow {
  std::string_view name;
  CommandEntry entry;
  RepoTurn turn = RepoTurn::waits;
  WorkingTree tree = WorkingTree::writes;
};

// Every command that runs on the runtime (all but the two tour-marker commands).
std::span<const CommandRow> async_commands();

}  // namespace quarvel
