// The walks behind the kept history: what git is asked to walk and how the kept order is renewed
// when the refs move. Each takes the filing it walks under and fills the history's order (see
// log_history.h); the callers hold the history's lock.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/log_filing.h"
#include "git/log_history.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel::kept_history {

// Where the walk starts, as git takes --branches, --tags, --remotes and HEAD: the refs under
// refs/heads, then refs/tags, then refs/remotes, each by name (for-each-ref sorts them so), then a
// detached HEAD. `objects` are what git is given (git peels tags itself and passes over trees and
// blobs); `commits` the commits they are, for ordering in memory, when each one is known (a tag of
// a tag is not).
struct WalkStarts {
  std::vector<std::string> objects;
  std::vector<std::string> commits;
  bool commits_known = true;
};

WalkStarts walk_starts(std::string_view repo_path, std::string_view refs,
                       GraphOrderCache::History& h);

// Walks the whole history from `starts` with git, keeping every commit reached and git's order.
Status walk_history(std::string_view repo_path, const HistoryFiling& filing,
                    const WalkStarts& starts, GraphOrderCache::History& h);

// Orders the new filing's history from the kept one, reading only the commits it does not know.
// False when that cannot be done soundly (the kept history is then left unusable).
bool derive_history(std::string_view repo_path, const HistoryFiling& filing,
                    const WalkStarts& starts, GraphOrderCache::History& h);

// Whether git orders with a commit-graph file under these walk files' stamps and refs.
bool uses_commit_graph(std::string_view stamps, std::string_view refs);

// Starts the early run of a repository's first call for a window of `count` commits: `log_of_window`
// when the walk files found on disk say git orders without a commit-graph file, else the start of the
// order. None when the folders cannot be found or watched (or no thread is to be had): the call then
// runs git after the filing, as a later call does.
std::optional<EarlyRun> start_early_run(std::string_view repo_path, std::size_t count,
                                        const Args& log_of_window);

// With a commit-graph file: reads the start of git's order for a window of `count` (`longer_page`:
// longer than the start kept for the same state, as paging on asks for). `early`, when it is the
// walk of the branches' start and stands for `filing`, is read in place of that walk (and asked for
// `early->size` commits).
Status walk_order_start(std::string_view repo_path, const HistoryFiling& filing, std::size_t count,
                        bool longer_page, GraphOrderCache::History& h, EarlyRun* early = nullptr);

// With a commit-graph file: whether the kept start stands for the new filing, after new commits on
// its first commit (read and put in front) or refs moved where they leave git's starts as they were.
bool prepend_new_line(std::string_view repo_path, const HistoryFiling& filing,
                      GraphOrderCache::History& h);
bool same_starts(const HistoryFiling& filing, GraphOrderCache::History& h);

// On a repository's first call, has git read what its tags name beside the filing (of whose
// folders and refs it is told), but for the tags of commits that the commit-graph files hold,
// which they tell.
void read_tags_ahead(std::string_view repo_path, const std::vector<std::string>& folders,
                     std::string_view refs, GraphOrderCache::History& h);

}  // namespace quarvel::kept_history
