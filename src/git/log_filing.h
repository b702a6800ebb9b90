// What the graph's kept history is filed under: everything besides the objects themselves that
// decides git's answer for the graph. It is read in one place (read_filing) and compared in one
// place (compare_filing); a kept order or a kept commit's fields holds only while what it was filed
// under compares equal in the parts it depends on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.h"
#include "util/tree_watch.h"

namespace quarvel {

struct HistoryFiling {
  // Which repository the path reaches (repository_identity, with the git and common folders).
  std::string repository;
  // git's settings that change its answer, one "<origin>\t<key> <value>" line each:
  // core.useReplaceRefs changes the parents git sees; the decoration settings and the output
  // encoding change what the log prints for a commit.
  std::string settings;
  // Where the walk starts and what gives commits other parents: "<object> <refname>" lines of the
  // branches, tags, remote-tracking branches and replace refs, in git's order of names, then
  // "<commit> HEAD" while HEAD is on none of the branches (a detached HEAD, a rebase under way).
  std::string refs;
  // HEAD's commit and the name it points at ("HEAD" when detached), a line each.
  std::string head;
  // Size and time of the walk files (the commit-graph file and chain, shallow, grafts); unset when
  // git could not name them, and then nothing is kept under this filing.
  std::optional<std::string> stamps;
  // The folders git reads all this from, as absolute paths: the git folder, the common folder,
  // the commit-graph files' folder and the grafts' folder.
  std::vector<std::string> folders;
  // Refs git cannot read (a file holding no object name, or naming an object that is missing),
  // left out of `refs`: their full names.
  std::vector<std::string> broken;
  // What the config files git reads look like on disk (size, time, file), for telling without git
  // whether `settings` may have changed.
  std::string config_stamp;
};

// What differs between the filing a kept history was made under and the one read now.
struct FilingChange {
  bool repository = false;  // another repository is at the path: nothing kept holds
  bool parents = false;     // the replace refs, core.useReplaceRefs or a walk file changed
  bool printing = false;    // a setting that changes what the log prints for a commit changed
  bool refs = false;        // a ref moved, came or went
  bool head = false;        // HEAD moved or names another branch
  bool any() const { return repository || parents || printing || refs || head; }
  bool operator==(const FilingChange&) const = default;
};

FilingChange compare_filing(const HistoryFiling& kept, const HistoryFiling& now);

// What read_filing has read as soon as git has listed the refs, while the settings may still be
// read: the walk files' stamps, the folders and the refs (as git listed them, without HEAD's line),
// for a caller that starts another read on them meanwhile.
using OnRefsListed = std::function<void(
    std::string_view stamps, const std::vector<std::string>& folders, std::string_view refs)>;

// Reads the filing of `repo_path` now: git names HEAD, the walk files and the folders, lists the
// refs and the settings (three runs side by side); the repository's identity is taken before git
// reads. The refs' failure is the call's failure. `on_refs` is told what was read once the refs
// are listed, when git named the walk files too.
Expected<HistoryFiling> read_filing(std::string_view repo_path, const OnRefsListed& on_refs = {});

// The folders read_filing would name for `repo_path` (HistoryFiling::folders), found on disk
// without git: the ".git" folder, or the one a ".git" link names, of the path or of the nearest
// folder above it that holds one, and a worktree's common folder. A guess that a filing read after
// it confirms or not; none when the disk does not tell plainly.
std::optional<std::vector<std::string>> folders_on_disk(std::string_view repo_path);

// The stamps of the walk files in those folders, as read_filing gives them (HistoryFiling::stamps).
std::string walk_file_stamps_in(const std::vector<std::string>& folders);

// Whether what a filing read now would differ in, as far as it can be told without git, is as in
// `filing`: the repository's identity and the config files' stamps.
bool quiet_since(std::string_view repo_path, const HistoryFiling& filing);

// The ref lines of `refs` but those of the refs `broken` names.
std::string refs_without(std::string_view refs, const std::vector<std::string>& broken);

// A watch of the folders `filing` names, which sees every change git would read into a new filing
// but the identity and the settings (quiet_since sees those). None when a folder cannot be watched.
std::unique_ptr<TreeWatch> watch_filing_folders(const std::vector<std::string>& folders,
                                                std::size_t max_folders);

// Leaves out of `filing` the refs that name an object the repository lacks, adding them to
// `broken`. False when none does (or git cannot tell).
bool leave_out_missing_objects(std::string_view repo_path, HistoryFiling& filing);

// The sentence the graph's answer carries for refs git cannot read, naming them; empty for none.
std::string broken_refs_warning(const std::vector<std::string>& broken);

namespace kept_history {

inline constexpr std::string_view kHeadsPrefix = "refs/heads/";
inline constexpr std::string_view kTagsPrefix = "refs/tags/";
inline constexpr std::string_view kRemoteRefPrefix = "refs/remotes/";
inline constexpr std::string_view kReplaceRefPrefix = "refs/replace/";
inline constexpr std::string_view kHeadName = "HEAD";
// read_filing names four folders (HistoryFiling::folders).
inline constexpr std::size_t kFilingFolders = 4;

// One "<object> <refname> [<type> <peeled object> <peeled type>]" line.
struct RefLine {
  std::string_view object;
  std::string_view name;
  std::string_view type;
  std::string_view peeled;
  std::string_view peeled_type;
};

std::vector<RefLine> ref_lines(std::string_view refs);

// The refs the walk starts from, in the order git takes --branches, --tags, --remotes and then HEAD.
std::vector<RefLine> walk_start_refs(std::string_view refs);

// The objects of the remote-tracking branches.
std::vector<std::string_view> remote_tips_of(std::string_view refs);

// What the parents git sees depend on besides the objects: the replace refs, core.useReplaceRefs
// and the walk files' stamps.
std::string walk_basis(const HistoryFiling& filing);

// Whether the settings choose which refs decorate a commit (an option that chooses them too would
// override them).
bool chooses_decorations(std::string_view settings);

bool is_hex_hash(std::string_view text);

}  // namespace kept_history

}  // namespace quarvel
