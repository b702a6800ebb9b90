// Where a repository's working tree is, and whether a path sent by the page lies inside it.
//
// The page may open a subfolder of a working tree as the repository, while git prints the paths of
// status, diffs and conflicts relative to the working tree's top level. Every command that acts on a
// path therefore resolves the top level first and runs git (and touches files) there, so that
// "src/a.txt" never lands on "<subfolder>/src/a.txt".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kNotARepositoryText = "that folder isn't a git repository.";
inline constexpr std::string_view kNoFilePathText = "no file path was given.";
inline constexpr std::string_view kPathOutsideText =
    "that path is outside the repository's working tree.";
inline constexpr std::string_view kNameNotUtf8Text =
    "that file's name isn't valid UTF-8, so it can't be handed to git exactly, and nothing was "
    "done. rename it in a terminal (git mv for a tracked file, mv for an untracked one), then "
    "refresh.";

inline constexpr std::string_view kBareRepositoryText =
    "that folder is a bare repository: it holds a repository's history but no working tree, so "
    "there are no files to show. open a clone of it instead.";
inline constexpr std::string_view kGitFolderText =
    "that folder is where git keeps a repository's history, not its working tree. open the "
    "repository's working tree instead.";
// Followed by the folder above the .git folder.
inline constexpr std::string_view kGitFolderAboveText =
    "that folder is a repository's own .git folder, where git keeps its history. open the folder "
    "above it instead: ";
// Followed by git's reason in one line.
inline constexpr std::string_view kRefusedRepositoryText =
    "git can't open the repository in that folder: ";
// Followed by the place the .git file names.
inline constexpr std::string_view kRepositoryGoneText =
    "that folder's .git file points to a repository that isn't there any more. if it is a linked "
    "worktree whose main repository moved, run \"git worktree repair\" in the main repository. "
    "git looked for it in ";

// What a folder is to git.
enum class FolderKind {
  work_tree,   // inside a working tree: the folder can be opened
  none,        // no repository anywhere above it: it could be initialised
  bare,        // inside a bare repository
  git_folder,  // inside a repository's own git folder (.git)
  refused,     // git found a repository and refuses it (its owner, its configuration, a moved one)
};

struct FolderClass {
  FolderKind kind = FolderKind::none;
  // Why the folder cannot be opened: "that folder isn't a git repository." for none, git's own text
  // (with its safe.directory advice) for a repository owned by someone else, one of the texts above
  // for the others; empty for a working tree.
  std::string text;
};

// Asks git once (`rev-parse --is-inside-work-tree --is-bare-repository --absolute-git-dir`) what
// the folder is. The only error is the runner's.
Expected<FolderClass> classify_folder(std::string_view path);

// Why git found no working tree, from a failed run in the folder: "that folder isn't a git
// repository." when git found no repository (or could not enter the folder); git's own text for
// a repository owned by someone else (its safe.directory advice included); otherwise git's reason,
// in kRepositoryGoneText for a .git file that points nowhere and in kRefusedRepositoryText for the
// rest (a bad configuration line, an unknown repository extension).
std::string no_worktree_text(const GitOutput& output);

// The top level of the working tree that holds repo_path (`git rev-parse --show-toplevel`, trimmed),
// for repo_path itself or any folder below it. Errors: the runner's error text (an empty or relative
// repo_path included), or classify_folder's text when git finds no working tree (a plain folder or a
// path that does not exist: "that folder isn't a git repository."; a bare repository, a folder inside
// .git, a repository git refuses).
Expected<std::string> worktree_top_level(std::string_view repo_path);

// The git folder of the repository that holds repo_path, as git names it (`rev-parse
// --absolute-git-dir`), so that a subfolder, or a linked worktree (whose .git is a file), finds its
// own; <repo_path>/.git when git cannot say (no repository there, git not started).
std::filesystem::path git_folder_of(std::string_view repo_path);

// Checks, without touching the disk, that a path from the page names something inside the working
// tree, relative to its top level. Refused: an empty path ("no file path was given."); an absolute
// path, a root or a drive; any ".." component (even one that would come back inside, because a
// symbolic link before it can lead anywhere); any component named ".git" (the repository's own
// files are not the working tree). Each refusal of a non-empty path is
// "that path is outside the repository's working tree.".
Status check_worktree_path(std::string_view path);

// A path from the page, checked, with the top level it is relative to.
struct WorktreePath {
  std::string top;   // as worktree_top_level gave it
  std::string path;  // unchanged, as the page sent it (for git's "--" arguments)
};

// A page path is UTF-8, and a name git gave in other bytes reached the page with U+FFFD in place of
// what it could not carry: that text names another file, or none. A path that holds U+FFFD is
// refused with "that file's name isn't valid UTF-8, ..." when git's status (run in the top level)
// lists a name that is not valid UTF-8 and reads as that path (or as a folder holding it), so no
// action lands on the file whose name really is that text. Any other path runs no git.
Status refuse_lossy_name(std::string_view top, std::string_view path);

// The one inside-the-tree check of every command that acts on a page path: check_worktree_path
// first, so that a bad path runs no git at all, then worktree_top_level, then refuse_lossy_name,
// then the folder check of worktree_file_on_disk, so that no git run reads or writes through a
// symbolic link to a folder outside the working tree or into the repository's own folder.
Expected<WorktreePath> resolve_worktree_path(std::string_view repo_path, std::string_view path);

// The file on disk that a checked path names (top / path), for the commands that read or remove it
// themselves. Refuses with "that path is outside the repository's working tree." when the folder that
// holds it, symbolic links resolved, is not inside the top level (a link to a folder elsewhere) or
// lies in a folder named ".git" below it (a link to the repository's own folder). The
// last component itself is not followed: removing a link removes the link.
Expected<std::filesystem::path> worktree_file_on_disk(const WorktreePath& checked);

// Git arguments for a run that names page paths: "--literal-pathspecs" ahead of the subcommand, so a
// path such as "f[1].txt" or "*.txt" names exactly that file and never matches others as a pattern.
Args literal_paths(Args args);

}  // namespace quarvel
