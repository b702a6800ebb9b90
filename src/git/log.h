// The commit graph: a window of the newest commits of every branch, tag and remote-tracking branch and
// of HEAD in topological order, with the lane and row of each commit, the parent links inside the window and the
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
#include "git/log_entry.h"
#include "git/log_history.h"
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
  // A sentence naming the refs git cannot read, which the graph leaves out; empty (null in JSON)
  // when every ref could be read.
  std::string warning;
};

void write_json(JsonOut& out, const GraphCommit& commit);
void write_json(JsonOut& out, const GraphEdge& edge);
void write_json(JsonOut& out, const CommitGraph& graph);

struct Placement {
  std::uint64_t lane = 0;
  std::uint64_t row = 0;
};

// The log arguments for a window of `limit` commits (clamped), one line per commit (graph_line_format)
// from every branch, tag and remote-tracking branch, and HEAD when `with_head` (it must name a commit:
// git refuses a HEAD without one). The refs `broken` names (full names) are left out.
std::vector<std::string> graph_log_args(std::uint64_t limit, bool with_head = true,
                                        const std::vector<std::string>& broken = {});

// Gives each entry (in row order) its lane: a commit takes the lowest slot that expects it (freeing the
// others that do), else the lowest empty slot, else a new one; its slot then expects its first parent
// and every further parent that no slot expects takes the lowest empty slot or a new one.
std::vector<Placement> assign_lanes(const std::vector<LogEntry>& entries);

std::unordered_map<std::string_view, std::size_t> index_commits_by_hash(
    const std::vector<LogEntry>& entries);

// Walks from the remote-tracking tips through the window's commits: whether it reaches each row.
std::vector<bool> walk_remote_tips(const std::vector<LogEntry>& entries,
                                   const std::unordered_map<std::string_view, std::size_t>& index,
                                   const std::vector<std::string_view>& tips);

// Lays out a window that is already parsed and cut to size. Without remote tips (a repository with no
// remote-tracking branch) every commit counts as on the remote.
CommitGraph layout_commit_graph(std::vector<LogEntry> window, bool has_more,
                                const std::vector<std::string_view>& remote_tips);

// The graph of the newest `limit` commits (a huge limit is clamped). A repository without commits gives
// the empty graph; a failed log or remote query gives git's error output. A ref that names nothing git
// can read is left out, and the answer's warning names it. With `orders`, the order is
// taken from (or kept in) the repository's kept history; the answer is the same. With `defer` too, a
// repository whose history nothing has walked yet is answered from git's own log of the window (which
// stops early with a commit-graph file, where the whole walk reads every commit), and the whole walk
// is handed to `defer` once the window is read, for the calls after (which wait for it).
Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit,
                                            GraphOrderCache* orders = nullptr,
                                            const DeferTask& defer = {});

void commit_graph_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
