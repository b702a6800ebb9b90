// Merging another branch (the target) into the current one: the preview, the merge, and the two
// ways out of a merge that git stopped on conflicts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/history_steps.h"
#include "git/commands/results.h"
#include "util/expected.h"

namespace quarvel {

struct MergePreview {
  std::string outcome;             // "fastForward", "clean" or "conflict"
  std::uint32_t commits = 0;       // commits in "HEAD..<target>": those the merge would bring in
  std::vector<std::string> files;  // the conflicted paths of a "conflict"; empty otherwise
  std::string current_branch;
};

void write_json(JsonOut& out, const MergePreview& preview);

// The conflicted paths of a failed `merge-tree --write-tree`, each once, in order of first
// appearance. Sample output (tree, then "<mode> <object> <stage>\t<path>" per stage, a blank
// line, then messages):
//   9f3a1c0e2b...
//   100644 3b18e512dba79e4c8300dd08aeb37f8e728b8dad 1\tnotes.txt
//   100644 a0423896973644771497bdc03eb99d5281615b51 2\tnotes.txt
//
//   Auto-merging notes.txt
//   CONFLICT (content): Merge conflict in notes.txt
std::vector<std::string> parse_merge_tree_conflicts(std::string_view output);

// Predicts the outcome without touching the working tree, the index or the refs. Errors: a target
// that starts with "-", a runner error, git's rev-list output for a target it cannot resolve, or
// merge-tree's error output when it fails without naming a conflicted path.
Expected<MergePreview> merge_preview_blocking(std::string_view repo_path, std::string_view target);

// The target is a branch's name, a commit or any revision; a local branch's name means that branch
// whatever else is named alike (branch_target), here and in the merge.

// `git merge --no-edit <target>` with no editor. A stop on conflicts answers a conflict with the
// branch, the files and the target, and leaves the merge in progress. Refused before git runs, with
// the working-tree guard's text, while the merge's result (writes_of_merge) would write over a file
// git does not hold. Errors: a target that starts
// with "-", a runner error, a target git cannot count, a failing conflict query.
Expected<GitResult> merge_branch_blocking(std::string_view repo_path, std::string_view target);

// Records the merge commit with the message git prepared, once nothing is unmerged; while a file is
// still unmerged it answers a conflict without committing. A success's data holds `branch` and
// `after`, and `resolved`: the files the merge had stopped on, when it stopped on any.
Expected<GitResult> continue_merge_blocking(std::string_view repo_path);

// `git merge --abort`, unless files changed since the pause that discard_files does not name
// (abort_after_check); git's error output when it fails (no merge in progress, say).
Expected<AbortOutcome> abort_merge_blocking(std::string_view repo_path,
                                            const std::vector<std::string>& discard_files = {});

void merge_preview_entry(CommandCall call, Runtime& rt);
void merge_branch_entry(CommandCall call, Runtime& rt);
void continue_merge_entry(CommandCall call, Runtime& rt);
void abort_merge_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
