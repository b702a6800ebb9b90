// The working-tree guard: before a command writes the working tree, what it would remove or
// overwrite on disk that the index does not hold (an untracked file, an ignored one, a folder of
// them, a repository inside the tree). Every command that writes the working tree asks it before
// git runs, and refuses with untracked_in_the_way_text while it names anything; status is not
// asked, since it hides ignored files and, under status.showUntrackedFiles=no, untracked ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kUntrackedInTheWayText =
    "these files aren't tracked, and undoing would overwrite them: ";
inline constexpr std::string_view kMoveThemFirstText = "move or rename them first, then undo.";

// One path a command writes, and what it leaves there.
struct TreeWrite {
  enum class Shape {
    removed,  // the tracked path goes (git only unlinks it: a folder in its place stays)
    file,     // a file or a link
    gitlink,  // a submodule's folder, which git creates when missing and otherwise leaves alone
  };
  std::string path;  // relative to the top of the working tree, the bytes git gave
  Shape shape = Shape::file;
  // Written only where nothing stands (a stash's untracked part): anything on disk there is in the
  // way, tracked or not.
  bool fresh = false;
  // The object written there (for a gitlink, the submodule's commit); empty when not known.
  std::string object;
};

// What moving the working tree from `from` to `to` (two commits or trees) writes: every path the
// two differ in, with the shape `to` gives it. Error: the runner's text, git's when the diff fails.
Expected<std::vector<TreeWrite>> writes_between(std::string_view repo_path, std::string_view from,
                                                std::string_view to);

// What checking out `target` (a commit) from HEAD writes: writes_between HEAD and it, or every file
// of it before the first commit. A target that names no commit writes nothing (git refuses it).
// Error: the runner's or git's text.
Expected<std::vector<TreeWrite>> writes_of_checkout(std::string_view repo_path,
                                                    std::string_view target);

// What making the index and the working tree equal to `target` writes (a hard reset, an abort):
// every path the index differs from `target` in and, with `working_tree`, every path the working
// tree differs from the index in, where `target` puts its own version back. Limited to `paths`
// (literal, relative to the top) when given. Error: the runner's or git's text.
Expected<std::vector<TreeWrite>> writes_of_reset(std::string_view repo_path,
                                                 std::string_view target, bool working_tree = true,
                                                 const std::vector<std::string>* paths = nullptr);

// What checking paths out of the index writes (discarding their changes): each of `paths` whose
// working-tree file differs from the index, with the index's shape. Error: the runner's or git's.
Expected<std::vector<TreeWrite>> writes_from_index(std::string_view repo_path,
                                                   const std::vector<std::string>& paths);

// What replaying the commits (full hashes, in any order) writes: each path a commit changes, with
// the shape the commit gives it; `reverted`: each path with the shape the commit's parent gives it
// (the commits are taken back). Error: the runner's or git's text.
Expected<std::vector<TreeWrite>> writes_of_commits(std::string_view repo_path,
                                                   const std::vector<std::string>& commits,
                                                   bool reverted);

// What merging `target` into HEAD writes: HEAD to `target` for a fast-forward, else HEAD to the
// tree `merge-tree --write-tree` makes of the two (conflicted files included, as git writes them
// with their markers); when merge-tree can't make one, HEAD to `target`. Error: the runner's text.
Expected<std::vector<TreeWrite>> writes_of_merge(std::string_view repo_path,
                                                 std::string_view target);

// What applying the stash entry `commit` (a full hash) writes: the paths the entry changes from its
// base, and each file of its untracked part, fresh. Error: the runner's or git's text.
Expected<std::vector<TreeWrite>> writes_of_stash(std::string_view repo_path,
                                                 std::string_view commit);

// What the paused rebase, revert or cherry-pick of the repository still writes when it goes on: the
// commits its to-do list still holds (picked, or reverted for a revert), and, for a `reset` or a
// `merge` step of a rebase, what the label or commit it puts in place holds that the index does
// not hold as it is (and, for `merge -C`, the change of the merge it is made after). An `exec`
// step runs the user's own command and is not foretold; an am's patches are not counted, since
// neither continue goes on with one. Nothing when none is paused. Error: the runner's or git's
// text.
Expected<std::vector<TreeWrite>> writes_of_paused_steps(std::string_view repo_path);

// The guard: what on disk the writes would remove or overwrite that the index does not hold, in the
// order of the writes. For a path written as a file: a file or a link there that the index does not
// hold, and, for a folder there, what the folder holds that the index does not (a folder of nothing
// tracked is named whole; an empty one is not named). For each folder on the way to a written path:
// a file or a link there that the index does not hold. A folder that holds a `.git` (a repository
// inside the tree) or is a submodule's (a gitlink in the index) is named whole wherever git would
// remove it, since its commits may exist nowhere else. Where the repository's submodule.recurse has
// git check a submodule out with the superproject, what that checkout would write over in the
// submodule is named too (as paths below its folder). Error: the runner's or git's text.
Expected<std::vector<std::string>> files_in_the_way(std::string_view repo_path,
                                                    const std::vector<TreeWrite>& writes);

// files_in_the_way of writes_between(from, to).
Expected<std::vector<std::string>> untracked_in_the_way(std::string_view repo_path,
                                                        std::string_view from, std::string_view to);
// files_in_the_way of writes_of_reset(target): what a hard reset to target would write over.
Expected<std::vector<std::string>> untracked_in_the_way(std::string_view repo_path,
                                                        std::string_view target);

// The action a refusal of files in the way names: "these files aren't tracked, and undoing would
// overwrite them: " ... "move or rename them first, then undo." (kUntrackedInTheWayText and
// kMoveThemFirstText), and the same with the other actions' words.
enum class OverwritingAction {
  undo,           // "undoing", "undo"
  reset,          // the reset dialog's hard reset: "resetting", "reset"
  revert,         // "reverting", "revert"
  stash,          // applying or popping an entry: "applying the stash", "apply it"
  save_stash,     // making an entry: "stashing", "stash"
  merge,          // "merging", "merge"
  rebase,         // a rebase, its continue: "rebasing", "rebase"
  pull,           // "pulling", "pull"
  switch_branch,  // the checkouts: "switching branches", "switch"
  discard,        // discarding a file's or a hunk's changes: "discarding", "discard"
  abort,          // aborting a paused merge, rebase or revert: "aborting", "abort"
  go_on,          // continuing a paused revert: "continuing", "continue"
};

// The refusal's opening text for the action, the first ten paths (", "-separated, "and N more"
// beyond), ". " and its closing text.
std::string untracked_in_the_way_text(const std::vector<std::string>& paths,
                                      OverwritingAction action = OverwritingAction::undo);

// The refusal for the writes, or none when nothing is in the way. Error: the runner's or git's text.
Expected<std::optional<std::string>> write_refusal(std::string_view repo_path,
                                                   const Expected<std::vector<TreeWrite>>& writes,
                                                   OverwritingAction action);

}  // namespace quarvel
