// The generation numbers that git keeps for each commit in its commit-graph files: the topological
// level (1 for a commit without parents, else one more than the highest level among its parents)
// and, in files that hold it, the corrected commit date (the commit's own date, or one second more
// than the latest corrected date among its parents where that is later). A commit can only have
// another as an ancestor when both are higher, which settles many "does this tag contain that
// commit?" questions without asking git. The files are read in small pieces where they lie; nothing
// of them is trusted past the bounds their own header states, and whatever cannot be read soundly
// answers "not known".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/platform.h"

namespace quarvel {

class CommitGenerations {
 public:
  struct Generation {
    std::uint32_t level = 0;
    std::optional<std::uint64_t> corrected_date;  // none where the files do not all hold them
    std::uint64_t commit_date = 0;                // the committer's, as the commit states it
  };
  // Whether a commit of generation `from` may have one of generation `to` as an ancestor (another
  // commit than itself).
  static bool may_reach(const Generation& from, const Generation& to);

  // The commit-graph file of an objects folder's "info" folder (objects/info/commit-graph) and the
  // layers its chain names (objects/info/commit-graphs/commit-graph-chain), each as far as it can
  // be read. None when there is neither.
  static std::optional<CommitGenerations> open(const std::filesystem::path& objects_info);

  // The generation of the commit with this full hash (lower-case hex of the files' hash width), if
  // one of the files holds it (only commits are there) and states its level (files written before git kept levels hold none,
  // and the highest level git can store stands for every level above it).
  std::optional<Generation> generation(std::string_view hash) const;

  // One file of them, for what it holds: its commits' hashes (sorted, with the fan-out table) and
  // each one's data.
  struct File {
    explicit File(FileReader opened) : reader(std::move(opened)) {}
    FileReader reader;
    std::size_t hash_bytes = 0;
    std::uint32_t fanout[256] = {};
    std::uint64_t hashes_at = 0;                // the sorted hashes
    std::uint64_t data_at = 0;                  // each commit's tree, parents, level and time
    std::optional<std::uint64_t> corrected_at;  // each commit's corrected date, past its own
    std::uint64_t large_corrected_at = 0;       // those too far past it for four bytes
    std::uint64_t large_corrected = 0;          // how many of them
  };

 private:
  std::vector<File> files_;
  bool corrected_dates_ = false;  // every file holds them
};

}  // namespace quarvel
