// The working tree: the changed files, whole-file staging, unstaging and discarding, and the
// fingerprint the page polls to notice changes made outside the program.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "util/expected.h"
#include "util/tree_watch.h"

namespace quarvel {

// One changed path.
struct FileStatus {
  std::string path;          // relative to the working tree's top level, the bytes git gave; for a
                             // rename, the new path
  bool staged = false;       // the index holds a change to commit (X is neither ' ' nor '?', and
                             // the path is not unmerged)
  std::string status_label;  // one of the labels of status_label()
  // The name is not valid UTF-8: the page gets it with U+FFFD in place of the bytes it cannot carry,
  // a text that names no file (or another one), so every action on it is refused.
  bool path_lossy = false;
};

void write_json(JsonOut& out, const FileStatus& status);

// The label for git's two status letters: "untracked", "conflicted" (an unmerged path: UU, AA, DD,
// AU, UA, DU, UD), "modified (+ more unstaged)", "modified", "staged (+ deleted unstaged)" (staged,
// then deleted from the disk: MD, AD), "staged", "deleted", "type changed" (a file became a
// symbolic link or the other way round, unstaged) or "changed".
std::string status_label(char x, char y);

// Whether git's two status letters name an unmerged path.
bool is_unmerged(char x, char y);

inline constexpr std::string_view kStagedUntrackedOnDiskLabel = "staged (+ untracked on disk)";

// Parses `git status --porcelain=v1 -z`. Entries are NUL-terminated and their paths unquoted; a
// rename or copy is followed by one more entry, its old path:
//
//   "R  new.txt\0old.txt\0 M my file.txt\0?? notes/\0"
//
// Entries of 3 bytes or fewer are skipped. A path taken out of the index but kept on the disk
// (`git rm --cached`) is listed by git twice, as a staged deletion and as untracked: it is one row,
// staged, labelled "staged (+ untracked on disk)".
std::vector<FileStatus> parse_status_z(std::string_view output);

inline constexpr std::string_view kCouldntRemovePrefix = "couldn't remove ";

// Every body takes the repository folder (the top level of its working tree or a folder below it;
// per-file commands run in the top level) and a path relative to the top level, as status gives it.
// Errors: the runner's texts, git's standard error, the path checks of git/paths.h.
// Status also lists, as untracked, the files of a folder that stands where a tracked file was
// deleted (git lists only the deletion).
Expected<std::vector<FileStatus>> status_blocking(std::string_view repo_path);
Status stage_file_blocking(std::string_view repo_path, std::string_view path);
Status unstage_file_blocking(std::string_view repo_path, std::string_view path);
// A tracked file goes back to the index's content (staged changes stay), unless the working-tree
// guard finds a folder of the user's in its place (rejected with its text). A file that git lists as
// untracked is removed from the disk ("couldn't remove {path}: {reason}" when that fails, a folder
// included); nothing is removed unless git said so.
Status discard_file_blocking(std::string_view repo_path, std::string_view path);
// "{HEAD}|{branch}|{digest}": compared for equality only. The digest sums up which repository the path
// reaches, every ref (with its upstream), the status and the size and times of each file changed in
// the working tree, so a change of a changed file's content is a new fingerprint too.
Expected<std::string> repo_fingerprint_blocking(std::string_view repo_path);

// The watcher asks for the fingerprint every 1.5 s, and reading it means a git status over the whole working
// tree (a stat of every tracked file, a listing of every folder). Nothing it is made of can change without a
// change in the working tree's folders or the repository's own folder (HEAD, the index, refs, config, info),
// so each fingerprint is kept with a watch of those folders taken before git read it: while the watch has
// seen nothing, the kept fingerprint is the answer. Git reads it again after any change, when no watch can
// be had (no such watch on the system, too many folders, another repository inside the tree, a bare
// repository), and after `recheck` in any case, for what a folder watch cannot see (a change made over a
// network file system by another machine, a config file included from elsewhere). A watch that has seen
// nothing when the recheck is due is as good as one started then, so that read keeps it instead of listing
// every folder of the tree again. The recheck is a git status over the whole tree as well (about 0.2 s of
// processor time on 20,000 files, growing with the tree), which the window pays however still it is left:
// every 2 minutes it is a small part of an idle minute's budget, where every 30 s it was most of it.
class FingerprintWatches {
 public:
  explicit FingerprintWatches(std::chrono::milliseconds recheck = std::chrono::minutes(2))
      : recheck_(recheck) {}

  // The fingerprint of repo_path, as repo_fingerprint_blocking answers it.
  Expected<std::string> fingerprint(std::string_view repo_path);

  // How many fingerprints git has read so far (the others were answered from a watch).
  std::size_t git_reads() const;
  // How many watches have been started so far.
  std::size_t watches_started() const;

  // Watches of this many repositories are kept; the one used longest ago goes first.
  static constexpr std::size_t kRepositories = 2;
  // A working tree with more folders than this is read by git at every poll.
  static constexpr std::size_t kMaxFolders = 20000;

 private:
  struct Kept {
    std::string repo_path;
    std::string fingerprint;
    std::string identity;  // repository_identity of the path when git read the fingerprint
    std::unique_ptr<TreeWatch> watch;
    std::chrono::steady_clock::time_point taken;
  };
  const std::chrono::milliseconds recheck_;
  mutable std::mutex mu_;
  std::vector<Kept> kept_;  // the most recently used last
  std::size_t git_reads_ = 0;
  std::size_t watches_started_ = 0;
};

void status_entry(CommandCall call, Runtime& rt);
void stage_file_entry(CommandCall call, Runtime& rt);
void unstage_file_entry(CommandCall call, Runtime& rt);
void discard_file_entry(CommandCall call, Runtime& rt);
void repo_fingerprint_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
