// The history behind the graph, kept between calls, and the window a call takes from it.
//
// Without a commit-graph file git has to walk the whole history to put even the first commits in
// topological order (half a second at 100,000 commits). So the first call in such a repository has
// git walk the whole history once, and keeps every commit reached with its parents and time
// (CommitDag) and git's order of them. A later call in the same state takes its window from that
// order; a call after the refs moved reads only the commits it does not know yet and orders the
// history again in memory exactly as git would (checked against git's own order when it was walked:
// if they ever differ, every new state is walked again). With a commit-graph file git orders the
// newest commits without reading the rest, as long as every start is new enough: the walk reads
// only the start of the order (twice the window asked for) from the branches and remote-tracking
// branches, and leaves out the tags that cannot change it (see log_walk.h).
//
// Everything kept is filed under what it was read with (HistoryFiling): the repository the path
// reaches, the settings that change git's answer, the walk files, the refs and HEAD. What changes
// parents or how git reads them (the replace refs and core.useReplaceRefs, the commit-graph, shallow
// and graft files) is never carried over: a change there walks afresh; another repository at the
// path drops everything. The filing is read by git, with a watch of the folders git reads it from
// started first: while the watch sees nothing, the repository's identity and the config files are
// as they were, for at most `recheck`, a call takes the filing read last instead of asking git again
// (the recheck covers what a folder watch cannot see, such as a change over a network file system).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "git/commit_graph_file.h"
#include "git/log_entry.h"
#include "git/log_filing.h"
#include "git/log_order.h"
#include "git/runner.h"
#include "util/expected.h"
#include "util/tree_watch.h"

namespace quarvel {

class GraphOrderCache {
 public:
  explicit GraphOrderCache(std::chrono::milliseconds recheck = std::chrono::seconds(30))
      : recheck_(recheck) {}

  // One repository's kept history. A call holds `mu` while it uses or renews it, so calls of one
  // repository take turns and a long walk is made once, not once per waiting call.
  struct History {
    std::mutex mu;
    bool valid = false;  // the fields below describe `filed`
    // What `order` is for: its repository, settings, walk files and refs.
    std::optional<HistoryFiling> filed;
    CommitDag dag;                      // every commit reached, and possibly some no longer reached
    std::vector<CommitDag::Id> starts;  // the walk's start commits in that state, in git's order
    std::vector<CommitDag::Id> tips;    // those of them that add commits (no other reaches them)
    std::vector<CommitDag::Id> order;   // git's topological order of what they reach
    // `order` holds only the newest commits of that order (walked with a commit-graph file), and
    // `dag` only them; `whole` when the walk reached the end of the history all the same.
    bool windowed = false;
    bool whole = true;
    bool derivable = false;  // the order computed in memory matched git's when it was walked
    // The graph's fields of commits shown lately, as git printed them under `fields_filed`: a later
    // window takes a commit's fields from here while git would still word its relative date the
    // same way, and asks git only for the others. When the refs or HEAD move, only the commits they
    // left or came to are asked again (the decorations are the only fields the refs change).
    struct Fields {
      LogEntry entry;
      std::int64_t author_time = 0;
      std::int64_t date_step = 0;  // which wording of the relative date `entry.date` is
    };
    std::optional<HistoryFiling> fields_filed;
    std::unordered_map<std::string, Fields> fields;  // by full hash
    // What tag objects met so far name (the commit; empty for a tree or a blob), and that
    // commit's committer time.
    struct Peeled {
      std::string commit;
      std::int64_t time = 0;
      bool nested = false;  // a tag of a tag
      // The commit's generation in the commit-graph files, once read there.
      std::optional<CommitGenerations::Generation> generation;
    };
    std::unordered_map<std::string, Peeled> peeled;
    // What the tags name, read beside the filing on a repository's first call (the walk needs it
    // right after the filing); empty when git failed. Taken by the next look at the tags.
    std::optional<std::future<std::string>> tags_read_ahead;
    std::atomic<std::size_t> bytes{0};  // memory held, for the benchmark

    // The filing git read last, kept while `watch` (started before that read, on the folders it
    // names) sees nothing and `quiet` (its repository identity and config files) is the same;
    // without a watch the next call reads with git.
    std::mutex state_mu;  // held while git reads the filing, so calls that wait take what it read
    std::optional<HistoryFiling> state;
    std::unique_ptr<TreeWatch> watch;
    std::uint64_t watch_number = 0;  // counts the watches kept, so one can be told from the next
    std::chrono::steady_clock::time_point state_read_at;
    std::atomic<std::size_t> state_reads{0};  // calls whose filing git read
  };

  // The kept history of `repo_path`, made empty on first use; the repository used longest ago is
  // dropped when more than kRepositories are kept.
  std::shared_ptr<History> history(std::string_view repo_path);
  // The bytes held for every kept history (as last stored).
  std::size_t memory_bytes() const;
  // How many calls of the kept repositories had git read the filing (the others took it from a
  // quiet watch).
  std::size_t state_reads() const;
  std::chrono::milliseconds recheck() const { return recheck_; }

  static constexpr std::size_t kRepositories = 4;
  // A repository whose refs are spread over more folders than this is read by git at every call.
  static constexpr std::size_t kMaxWatchedFolders = 10000;

 private:
  const std::chrono::milliseconds recheck_;
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::shared_ptr<History>>> histories_;  // the latest last
};

// Hands a task to run later, on a thread of its own.
using DeferTask = std::function<void(std::function<void()>)>;

namespace kept_history {

// The filing for a call with a kept history: the one git read last, while the watch of its folders
// has seen nothing, its quiet stamp is the same and the recheck is not due; else git reads it now,
// with a watch of the folders the last read named started first (kept only when this read names
// the same folders). `on_refs` as for read_filing, when git reads.
Expected<HistoryFiling> current_filing(std::string_view repo_path, GraphOrderCache::History& h,
                                       std::chrono::milliseconds recheck,
                                       const OnRefsListed& on_refs = {});

// Keeps a filing read without a watch (beside the log), so that the next call can watch its folders.
void keep_unwatched(const HistoryFiling& filing, GraphOrderCache::History& h);

// Keeps `filing` as the one read last, in place of the one it was made from (the broken refs left
// out): the watch still covers it.
void replace_kept_filing(const HistoryFiling& filing, GraphOrderCache::History& h);

// What tells whether the refs or HEAD moved while git printed, even for a moment (moved and moved
// back): the kept watch, when it was started before `filing` was read and has seen nothing yet, else
// a watch of the filing's folders started now.
struct RefsWitness {
  std::optional<std::uint64_t> kept;  // the history's watch (its number), while it is still kept
  std::unique_ptr<TreeWatch> own;
};
RefsWitness watch_refs(const HistoryFiling& filing, GraphOrderCache::History& h);

// Whether the refs and HEAD stayed as `filing` has them since `witness` was started. Without any
// watch, git reads them again (which cannot tell a move that was undone meanwhile).
bool refs_still_as_filed(std::string_view repo_path, const HistoryFiling& filing,
                         GraphOrderCache::History& h, RefsWitness& witness);

// What a walk that prints each commit's fields along with git's order (walk_with_fields_format)
// printed, read a line at a time as git prints it: the commits in git's order, and each one's
// fields by full hash (whether they are kept is told once git has ended). Not `sound` once a line
// was not in that shape.
struct WalkRead {
  CommitDag dag;
  std::vector<CommitDag::Id> order;
  std::unordered_map<std::string, GraphOrderCache::History::Fields> fields;
  bool sound = true;
};

// A git run started on a repository's first call before its filing is read, so that git walks
// while the refs are read instead of after: the log of the window (without a commit-graph file) or
// the start of git's order from the branches, remote-tracking branches and HEAD with each commit's
// fields (with one). It stands for the run the filing would have started only when git read the
// same refs: a watch of the folders git reads them from, started before both, saw nothing until
// both had ended (which start_early_run's caller confirms against the folders the filing names).
struct EarlyRun {
  struct Ran {
    Expected<GitOutput> out = make_error(std::string());
    WalkRead read;           // the walk's lines, read while git printed them
    std::int64_t asked = 0;  // the system clock's seconds when git was started, and when it ended
    std::int64_t answered = 0;
  };
  std::vector<std::string>
      folders;  // HistoryFiling::folders as found on disk, which the watch covers
  std::unique_ptr<TreeWatch> watch;
  bool walk = false;     // the start of the order with fields, else the log of the window
  std::size_t size = 0;  // how many commits the walk asks for
  std::future<Ran> run;
  std::optional<Ran> ran;

  // The run's result, once git has ended.
  Ran& wait();
  // After wait(): whether the run read what `filing` says (its folders watched, unchanged since
  // before the run, with every ref readable).
  bool stands_for(const HistoryFiling& filing);
};

// The first `count` commits of the graph's order under `filing` with their fields, from the kept
// history (renewed when the filing moved on; `early`, when given, is read in place of the walk it
// stands for). None when the kept history cannot answer (the caller then asks git's log as without
// one).
Expected<std::optional<std::vector<LogEntry>>> kept_window(std::string_view repo_path,
                                                           const HistoryFiling& filing,
                                                           std::size_t count,
                                                           GraphOrderCache::History& h,
                                                           EarlyRun* early = nullptr);

// Whether nothing has walked the kept history yet and no walk of it runs.
bool never_walked(GraphOrderCache::History& history);

// Hands the whole history's walk under `filing` to `defer`. It waits for any walk that runs, and
// walks only when none has kept the history meanwhile; a failed walk keeps nothing, and the next call
// walks itself.
void defer_walk(std::string_view repo_path, const HistoryFiling& filing,
                const std::shared_ptr<GraphOrderCache::History>& history, const DeferTask& defer);

}  // namespace kept_history

}  // namespace quarvel
