// The commit graph: a window of the newest commits of every branch, tag and remote-tracking branch in
// topological order, with the lane and row of each commit, the parent links inside the window and the
// commits reachable from a remote-tracking branch.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "command/entry.h"
#include "json/json_out.h"
#include "util/expected.h"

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
// separated by U+001F: hash, parents, author, relative date, subject, decorations.
std::vector<std::string> graph_log_args(std::uint64_t limit);

// One log line; none when it has fewer than six fields.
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

// The order of the graph's commits, kept between calls. Without a commit-graph file git has to walk
// the whole history to put even the first commits in topological order (half a second at 100,000
// commits), and the order only changes when a ref the graph starts from does. So the hashes of each
// window are kept with the state they were read in (every ref the walk starts from or that can
// change parents, and the commit-graph, shallow and graft files), and a later call in the same state
// asks git only for those commits' fields, in that order.
class GraphOrderCache {
 public:
  // The first `count` hashes kept for `repo_path` in `state`: fewer when the kept order is the whole
  // history and holds fewer; none when nothing matching is kept or the kept order is too short.
  std::optional<std::vector<std::string>> find(std::string_view repo_path, std::string_view state,
                                               std::size_t count) const;
  // Keeps `hashes` (the start of the order; `complete` when it is the whole history) for
  // `repo_path` in `state`, unless a longer start of the same order is kept already.
  void store(std::string_view repo_path, std::string_view state, std::vector<std::string> hashes,
             bool complete);

  // Orders of this many repositories are kept; the one stored longest ago goes first.
  static constexpr std::size_t kRepositories = 4;

 private:
  struct Order {
    std::string repo_path;
    std::string state;
    std::vector<std::string> hashes;
    bool complete = false;
  };
  mutable std::mutex mu_;
  std::vector<Order> orders_;  // the most recently stored last
};

// The graph of the newest `limit` commits (a huge limit is clamped). A repository without commits gives
// the empty graph; a failed log or remote query gives git's error output. With `orders`, the order of
// a window read before in the same repository state is taken from it (the answer is the same).
Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit,
                                            GraphOrderCache* orders = nullptr);

void commit_graph_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
