// The commit graph: a window of the newest commits of every branch, tag and remote-tracking branch in
// topological order, with the lane and row of each commit, the parent links inside the window and the
// commits reachable from a remote-tracking branch.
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
#include <unordered_set>
#include <vector>

#include "command/entry.h"
#include "git/commit_graph_file.h"
#include "git/log_order.h"
#include "json/json_out.h"
#include "util/expected.h"
#include "util/tree_watch.h"

namespace quarvel {

struct GraphCommit {
  std::string hash;
  std::vector<std::string> parents;  // git's order; parents outside the window too
  std::string author;
  std::string date;     // relative author date
  std::string message;  // subject
  std::vector<std::string> refs;
  std::uint64_t lane = 0;
  std::uint64_t row = 0;
  bool on_remote = false;
};

struct GraphEdge {
  std::string from;  // child
  std::string to;    // parent
  std::uint64_t from_lane = 0;
  std::uint64_t from_row = 0;
  std::uint64_t to_lane = 0;
  std::uint64_t to_row = 0;
};

struct CommitGraph {
  std::vector<GraphCommit> commits;
  std::vector<GraphEdge> edges;
  std::uint64_t lane_count = 0;
  bool has_more = false;
};

void write_json(JsonOut& out, const GraphCommit& commit);
void write_json(JsonOut& out, const GraphEdge& edge);
void write_json(JsonOut& out, const CommitGraph& graph);

struct LogEntry {
  std::string hash;
  std::vector<std::string> parents;
  std::string author;
  std::string date;
  std::string subject;
  std::vector<std::string> refs;
};

struct Placement {
  std::uint64_t lane = 0;
  std::uint64_t row = 0;
};

// The largest window git can be asked for: --max-count takes a signed 32-bit number, and the log asks
// for one commit more than the window holds. Larger limits are clamped to it.
inline constexpr std::uint64_t kMaxGraphWindow = 2147483646;

// The log arguments for a window of `limit` commits (clamped), one line per commit of six fields
// separated by NUL: hash, parents, author, relative date, subject, decorations. git prints each field
// as a C string (a subject ends at a NUL in the message; names, dates and ref names hold none) and
// none holds a line feed, so no commit's text can pass for a separator.
std::vector<std::string> graph_log_args(std::uint64_t limit);

// One log line; none when it has fewer than six NUL-separated fields.
std::optional<LogEntry> parse_log_line(std::string_view line);

// Splits git's decoration field at ", ", trimming each name and dropping empty ones.
std::vector<std::string> split_decorations(std::string_view field);

// Gives each entry (in row order) its lane: a commit takes the lowest slot that expects it (freeing the
// others that do), else the lowest empty slot, else a new one; its slot then expects its first parent
// and every further parent that no slot expects takes the lowest empty slot or a new one.
std::vector<Placement> assign_lanes(const std::vector<LogEntry>& entries);

std::unordered_map<std::string_view, std::size_t> index_commits_by_hash(
    const std::vector<LogEntry>& entries);

// Walks from the remote-tracking tips through the window's commits; the hashes it reaches.
std::unordered_set<std::string_view> walk_remote_tips(
    const std::vector<LogEntry>& entries,
    const std::unordered_map<std::string_view, std::size_t>& index,
    const std::vector<std::string_view>& tips);

// Lays out a window that is already parsed and cut to size. Without remote tips (a repository with no
// remote-tracking branch) every commit counts as on the remote.
CommitGraph layout_commit_graph(std::vector<LogEntry> window, bool has_more,
                                const std::vector<std::string_view>& remote_tips);

// The history behind the graph, kept between calls. Without a commit-graph file git has to walk the
// whole history to put even the first commits in topological order (half a second at 100,000
// commits). So the first call in such a repository has git walk the whole history once, and keeps
// every commit reached with its parents and time (CommitDag) and git's order of them. A later call
// in the same state takes its window from that order; a call after the refs moved reads only the
// commits it does not know yet and orders the history again in memory exactly as git would
// (checked against git's own order when it was walked: if they ever differ, every new state is
// walked again). With a commit-graph file git orders the newest commits without reading the rest,
// as long as every start is new enough: the walk reads only the start of the order (twice the
// window asked for) from the branches and remote-tracking branches, and leaves out the tags that
// cannot change it (see the walk). What changes parents or how git reads them (the replace refs,
// the commit-graph, shallow and graft files) is never carried over: a change there walks afresh.
// What the order depends on (the refs, HEAD and the walk files) is read by git, with a watch of the
// folders git reads it from started first: while the watch sees nothing, for at most `recheck`, a
// call takes the state read last instead of asking git again (the recheck covers what a folder
// watch cannot see, such as a change over a network file system).
class GraphOrderCache {
 public:
  explicit GraphOrderCache(std::chrono::milliseconds recheck = std::chrono::seconds(30))
      : recheck_(recheck) {}

  // One repository's kept history. A call holds `mu` while it uses or renews it, so calls of one
  // repository take turns and a long walk is made once, not once per waiting call.
  struct History {
    std::mutex mu;
    bool valid = false;  // the fields below describe `refs`
    std::string basis;   // the replace refs and the walk files' stamps when it was walked
    std::string refs;    // the ref lines of the state `order` is for
    CommitDag dag;       // every commit reached, and possibly some no longer reached
    std::vector<CommitDag::Id> starts;  // the walk's start commits in that state, in git's order
    std::vector<CommitDag::Id> tips;    // those of them that add commits (no other reaches them)
    std::vector<CommitDag::Id> order;   // git's topological order of what they reach
    // `order` holds only the newest commits of that order (walked with a commit-graph file), and
    // `dag` only them; `whole` when the walk reached the end of the history all the same.
    bool windowed = false;
    bool whole = true;
    bool derivable = false;  // the order computed in memory matched git's when it was walked
    // The graph's fields of commits shown lately, as git printed them with the refs, HEAD, walk
    // files' stamps and settings below: a later window takes a commit's fields from here while git would
    // still word its relative date the same way, and asks git only for the others. When the refs
    // or HEAD move, only the commits they left or came to are asked again (the decorations are
    // the only fields the refs change).
    struct Fields {
      LogEntry entry;
      std::int64_t author_time = 0;
      std::int64_t date_step = 0;  // which wording of the relative date `entry.date` is
    };
    std::string fields_refs;
    std::string fields_head;
    std::optional<std::string> fields_stamps;
    std::optional<std::string> fields_config;        // git's settings that change what it prints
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
    // What the tags name, read beside the state on a repository's first call (the walk needs it
    // right after the state); empty when git failed. Taken by the next look at the tags.
    std::optional<std::future<std::string>> tags_read_ahead;
    std::atomic<std::size_t> bytes{0};  // memory held, for the benchmark

    // What the order of the graph depends on, as git read it: the refs (whose lines are also the
    // remote tips), the walk files' stamps, HEAD's commit and branch (the stamps and HEAD are unset
    // and empty when git could not name them), and the folders git reads them from.
    struct State {
      std::string refs;
      std::optional<std::string> stamps;
      std::string head;
      std::vector<std::string> folders;
    };
    // The state git read last, kept while `watch` (started before that read, on the folders it
    // names) sees nothing; without a watch the next call reads with git.
    std::mutex state_mu;  // held while git reads the state, so calls that wait take what it read
    std::optional<State> state;
    std::unique_ptr<TreeWatch> watch;
    std::string discovery;  // the ".git" entries git finds the repository by, before that read
    std::chrono::steady_clock::time_point state_read_at;
    std::atomic<std::size_t> state_reads{0};  // calls whose state git read
  };

  // The kept history of `repo_path`, made empty on first use; the repository used longest ago is
  // dropped when more than kRepositories are kept.
  std::shared_ptr<History> history(std::string_view repo_path);
  // The bytes held for every kept history (as last stored).
  std::size_t memory_bytes() const;
  // How many calls of the kept repositories had git read the state (the others took it from a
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

// The graph of the newest `limit` commits (a huge limit is clamped). A repository without commits gives
// the empty graph; a failed log or remote query gives git's error output. With `orders`, the order is
// taken from (or kept in) the repository's kept history; the answer is the same. With `defer` too, a
// repository whose history nothing has walked yet is answered from git's own log of the window (which
// stops early with a commit-graph file, where the whole walk reads every commit), and the whole walk
// is handed to `defer` once the window is read, for the calls after (which wait for it).
Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit,
                                            GraphOrderCache* orders = nullptr,
                                            const DeferTask& defer = {});

void commit_graph_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
