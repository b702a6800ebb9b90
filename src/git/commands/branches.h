// Local branches: the list with upstreams and ahead/behind counts, switching, creating, and undoing a
// creation while the branch has no commits of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/results.h"
#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

struct BranchInfo {
  std::string name;                     // short name, such as feature/login
  bool is_current = false;              // HEAD is on it
  std::optional<std::string> upstream;  // short name, such as origin/main; none without one
  std::uint32_t ahead = 0;              // commits only on the branch
  std::uint32_t behind = 0;             // commits only on the upstream
  // The upstream is set but its branch is gone (deleted on the remote and pruned by a fetch): ahead
  // and behind are then 0 for want of anything to count against, not because the branch is in sync.
  bool upstream_gone = false;
};

void write_json(JsonOut& out, const BranchInfo& branch);

// The for-each-ref format the list reads: HEAD mark, name, upstream and its tracking state, separated
// by U+001F (which no ref name can hold). Names are the refs with their first two components cut
// ("refs/heads/main" is "main", "refs/remotes/origin/main" is "origin/main"), never git's
// unambiguous short form, which turns "main" into "heads/main" as soon as a tag is named "main".
inline constexpr std::string_view kBranchListFormat =
    "--format=%(HEAD)%1f%(refname:lstrip=2)%1f%(upstream:lstrip=2)%1f%(upstream:track,nobracket)";

// One line of that format; none for fewer than two fields. A missing or unreadable count, a gone
// upstream (upstream_gone) and a branch without upstream all count 0.
std::optional<BranchInfo> parse_branch_line(std::string_view line);

// Reads the tracking state git prints ("ahead 2, behind 1", "behind 3", "gone", "") into ahead,
// behind and upstream_gone.
void parse_branch_track(std::string_view track, BranchInfo& branch);

// Every local branch in git's order. One git run: the ahead and behind counts come from the same
// for-each-ref, equal to `rev-list --left-right --count upstream...branch` per branch.
Expected<std::vector<BranchInfo>> list_branches_blocking(std::string_view repo_path);

// Switches to the branch; data: after, before, branch, carriedOverUncommitted. A name that is not a
// revision is refused by git, never taken as a path. Like every checkout here, it refuses, before
// git runs, with the working-tree guard's text naming the files, to write over anything on disk that
// the index does not hold (git's own refusal of untracked and, told so, ignored files stays behind
// it).
// Refused (before anything runs) while HEAD holds commits no branch, tag or remote-tracking branch
// holds, unless `leave_head` is HEAD's hash: the failure's text names them and says how to keep
// them, and its data lists them ("leftBehind": hash and subject of the newest, "leftBehindCount",
// "leftHead": the hash to send back to leave them).
Expected<GitResult> switch_branch_blocking(std::string_view repo_path, std::string_view branch,
                                           std::optional<std::string> leave_head = std::nullopt);

// Creates the branch at the start point and switches to it; data: after, before, branch, from.
Expected<GitResult> create_branch_blocking(std::string_view repo_path, std::string_view name,
                                           std::string_view start_point);

// Why the creation of a branch can't be undone once it has `own` commits of its own (those of
// "<start point>..<name>"): "{name} already has {own} commit(s) of its own. switch away instead of
// undoing its creation."
std::string own_commits_text(std::string_view name, std::uint32_t own);

// Goes back to the start point and deletes the branch, unless it already has commits of its own
// (own_commits_text); data: after (the start point), before (the branch).
Expected<GitResult> undo_create_branch_blocking(std::string_view repo_path, std::string_view name,
                                                std::string_view start_point);

void list_branches_entry(CommandCall call, Runtime& rt);
void switch_branch_entry(CommandCall call, Runtime& rt);
void create_branch_entry(CommandCall call, Runtime& rt);
void undo_create_branch_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
