#include "git/log.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "git/runner.h"
#include "util/text.h"

namespace quarvel {
namespace {

constexpr char kFieldSeparator = '\x1f';

std::string_view next_field(std::string_view& rest, bool& more) {
  const std::size_t sep = rest.find(kFieldSeparator);
  std::string_view field = rest.substr(0, sep);
  more = sep != std::string_view::npos;
  rest = more ? rest.substr(sep + 1) : std::string_view{};
  return field;
}

bool is_empty_repository_error(std::string_view text) {
  return text.find("does not have any commits") != std::string_view::npos;
}

}  // namespace

void write_json(JsonOut& out, const GraphCommit& c) {
  out.begin_object().member("hash", c.hash).key("parents").begin_array();
  for (const auto& parent : c.parents) out.str(parent);
  out.end_array()
      .member("author", c.author)
      .member("date", c.date)
      .member("message", c.message)
      .key("refs")
      .begin_array();
  for (const auto& ref : c.refs) out.str(ref);
  out.end_array()
      .member("lane", c.lane)
      .member("row", c.row)
      .member("on_remote", c.on_remote)
      .end_object();
}

void write_json(JsonOut& out, const GraphEdge& e) {
  out.begin_object()
      .member("from", e.from)
      .member("to", e.to)
      .member("from_lane", e.from_lane)
      .member("from_row", e.from_row)
      .member("to_lane", e.to_lane)
      .member("to_row", e.to_row)
      .end_object();
}

void write_json(JsonOut& out, const CommitGraph& g) {
  out.begin_object().key("commits");
  quarvel::write_json(out, g.commits);
  out.key("edges");
  quarvel::write_json(out, g.edges);
  out.member("lane_count", g.lane_count).member("has_more", g.has_more).end_object();
}

std::vector<std::string> graph_log_args(std::uint64_t limit) {
  const std::uint64_t window = std::min(limit, kMaxGraphWindow);
  return {"log",
          "--branches",
          "--tags",
          "--remotes",
          "--topo-order",
          "--date=relative",
          "--max-count=" + std::to_string(window + 1),
          "--pretty=format:%H%x1f%P%x1f%an%x1f%ad%x1f%s%x1f%D"};
}

std::vector<std::string> split_decorations(std::string_view field) {
  std::vector<std::string> refs;
  for (;;) {
    const std::size_t sep = field.find(", ");
    const std::string_view name = trim(field.substr(0, sep));
    if (!name.empty()) refs.emplace_back(name);
    if (sep == std::string_view::npos) break;
    field.remove_prefix(sep + 2);
  }
  return refs;
}

// Sample line (fields separated by U+001F, shown here as |):
//   9fceb02...|8a1f3c0... 47bd21e...|Ada Lovelace|2 hours ago|Merge branch 'x'|HEAD -> main, origin/main
std::optional<LogEntry> parse_log_line(std::string_view line) {
  std::string_view rest = line;
  bool more = true;
  std::string_view fields[6];
  for (int i = 0; i < 6; ++i) {
    if (!more) return std::nullopt;
    fields[i] = next_field(rest, more);
  }
  LogEntry entry;
  entry.hash = std::string(fields[0]);
  for (auto parent : split_white_space(fields[1])) entry.parents.emplace_back(parent);
  entry.author = std::string(fields[2]);
  entry.date = std::string(fields[3]);
  entry.subject = std::string(fields[4]);
  entry.refs = split_decorations(fields[5]);
  return entry;
}

std::vector<Placement> assign_lanes(const std::vector<LogEntry>& entries) {
  // Each slot holds the hash expected next on that lane; an empty view is a free slot.
  std::vector<std::string_view> slots;
  std::vector<Placement> placements;
  placements.reserve(entries.size());
  auto lowest_free = [&slots]() -> std::size_t {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].empty()) return i;
    }
    slots.emplace_back();
    return slots.size() - 1;
  };
  for (std::size_t row = 0; row < entries.size(); ++row) {
    const LogEntry& entry = entries[row];
    std::size_t lane = slots.size();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i] != entry.hash) continue;
      if (lane == slots.size()) {
        lane = i;
      } else {
        slots[i] = {};  // two lines meet here: the lower slot goes on
      }
    }
    if (lane == slots.size()) lane = lowest_free();
    placements.push_back({lane, row});
    slots[lane] = entry.parents.empty() ? std::string_view{} : std::string_view(entry.parents[0]);
    for (std::size_t p = 1; p < entry.parents.size(); ++p) {
      const std::string_view parent = entry.parents[p];
      if (std::find(slots.begin(), slots.end(), parent) != slots.end()) continue;
      const std::size_t free_slot = lowest_free();
      slots[free_slot] = parent;
    }
  }
  return placements;
}

std::unordered_map<std::string_view, std::size_t> index_commits_by_hash(
    const std::vector<LogEntry>& entries) {
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(entries.size());
  for (std::size_t row = 0; row < entries.size(); ++row) index.emplace(entries[row].hash, row);
  return index;
}

std::unordered_set<std::string_view> walk_remote_tips(
    const std::vector<LogEntry>& entries,
    const std::unordered_map<std::string_view, std::size_t>& index,
    const std::vector<std::string_view>& tips) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> stack(tips.begin(), tips.end());
  while (!stack.empty()) {
    const std::string_view hash = stack.back();
    stack.pop_back();
    if (!seen.insert(hash).second) continue;
    const auto found = index.find(hash);
    if (found == index.end()) continue;
    for (const auto& parent : entries[found->second].parents) stack.push_back(parent);
  }
  return seen;
}

namespace {

std::vector<GraphCommit> build_graph_rows(std::vector<LogEntry>& entries,
                                          const std::vector<Placement>& placements,
                                          const std::vector<bool>& on_remote) {
  std::vector<GraphCommit> rows;
  rows.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    LogEntry& e = entries[i];
    rows.push_back(GraphCommit{std::move(e.hash), std::move(e.parents), std::move(e.author),
                               std::move(e.date), std::move(e.subject), std::move(e.refs),
                               placements[i].lane, placements[i].row, on_remote[i]});
  }
  return rows;
}

}  // namespace

CommitGraph layout_commit_graph(std::vector<LogEntry> window, bool has_more,
                                const std::vector<std::string_view>& remote_tips) {
  CommitGraph graph;
  graph.has_more = has_more;
  const std::vector<Placement> placements = assign_lanes(window);
  for (const auto& placement : placements) {
    graph.lane_count = std::max(graph.lane_count, placement.lane + 1);
  }
  const auto index = index_commits_by_hash(window);

  std::vector<bool> on_remote(window.size(), true);
  if (!remote_tips.empty()) {
    const auto seen = walk_remote_tips(window, index, remote_tips);
    for (std::size_t i = 0; i < window.size(); ++i) on_remote[i] = seen.contains(window[i].hash);
  }

  for (std::size_t row = 0; row < window.size(); ++row) {
    for (const auto& parent : window[row].parents) {
      const auto found = index.find(parent);
      if (found == index.end()) continue;
      const Placement& to = placements[found->second];
      graph.edges.push_back(GraphEdge{window[row].hash, parent, placements[row].lane,
                                      placements[row].row, to.lane, to.row});
    }
  }
  graph.commits = build_graph_rows(window, placements, on_remote);
  return graph;
}

namespace {

const Args kRemoteTipArgs = {"for-each-ref", "refs/remotes", "--format=%(objectname)"};

// The remote query runs beside the log, so the graph costs about what the log costs. When no thread
// can be started it runs after the log instead.
class RemoteTipQuery {
 public:
  explicit RemoteTipQuery(std::string_view repo_path) : repo_path_(repo_path) {
    try {
      pending_ = std::async(std::launch::async,
                            [repo = repo_path_] { return run_git(repo, kRemoteTipArgs); });
    } catch (const std::system_error&) {
      pending_.reset();
    }
  }
  Expected<GitOutput> get() {
    if (pending_) return pending_->get();
    return run_git(repo_path_, kRemoteTipArgs);
  }

 private:
  std::string repo_path_;
  std::optional<std::future<Expected<GitOutput>>> pending_;
};

}  // namespace

Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit) {
  RemoteTipQuery remote_query(repo_path);
  auto log = run_git(repo_path, graph_log_args(limit));
  if (!log) return std::move(log).take_error();
  if (!log->success) {
    if (is_empty_repository_error(log->std_err)) return CommitGraph{};
    return make_error(failure_text(*log));
  }

  std::vector<LogEntry> window;
  std::uint64_t parsed = 0;
  for (auto line : split_lines(log->std_out)) {
    if (line.empty()) continue;
    auto entry = parse_log_line(line);
    if (!entry) continue;
    ++parsed;
    if (parsed <= limit) window.push_back(std::move(*entry));
  }
  const bool has_more = parsed > limit;
  // Nothing in the window to mark: the remote query cannot change the answer.
  if (window.empty()) return CommitGraph{{}, {}, 0, has_more};

  auto remotes = remote_query.get();
  if (!remotes) return std::move(remotes).take_error();
  if (!remotes->success) return make_error(failure_text(*remotes));
  std::vector<std::string_view> tips;
  for (auto line : split_lines(remotes->std_out)) {
    if (!line.empty()) tips.push_back(line);
  }
  return layout_commit_graph(std::move(window), has_more, tips);
}

void commit_graph_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto limit = args.u64("limit");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt, [repo_path = std::move(*repo_path), limit = *limit] {
    return commit_graph_blocking(repo_path, limit);
  });
}

}  // namespace quarvel
