#include "git/log.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <system_error>

#include "git/runner.h"
#include "util/text.h"

namespace quarvel {
namespace {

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

namespace {

constexpr const char* kGraphLineFormat = "--pretty=format:%H%x1f%P%x1f%an%x1f%ad%x1f%s%x1f%D";

}  // namespace

std::vector<std::string> graph_log_args(std::uint64_t limit) {
  const std::uint64_t window = std::min(limit, kMaxGraphWindow);
  return {"log",
          "--branches",
          "--tags",
          "--remotes",
          "--topo-order",
          "--date=relative",
          "--max-count=" + std::to_string(window + 1),
          kGraphLineFormat};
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
  const std::vector<std::string_view> fields = split_fields(line);
  if (fields.size() < 6) return std::nullopt;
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

std::optional<std::vector<std::string>> GraphOrderCache::find(std::string_view repo_path,
                                                              std::string_view state,
                                                              std::size_t count) const {
  std::lock_guard lock(mu_);
  for (const Order& order : orders_) {
    if (order.repo_path != repo_path || order.state != state) continue;
    if (order.hashes.size() < count && !order.complete) return std::nullopt;
    const std::size_t taken = std::min(count, order.hashes.size());
    return std::vector<std::string>(order.hashes.begin(),
                                    order.hashes.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  return std::nullopt;
}

void GraphOrderCache::store(std::string_view repo_path, std::string_view state,
                            std::vector<std::string> hashes, bool complete) {
  std::lock_guard lock(mu_);
  const auto same_repo = std::find_if(orders_.begin(), orders_.end(),
                                      [&](const Order& o) { return o.repo_path == repo_path; });
  if (same_repo != orders_.end()) {
    if (same_repo->state == state &&
        (same_repo->complete || same_repo->hashes.size() >= hashes.size())) {
      return;
    }
    orders_.erase(same_repo);
  }
  if (orders_.size() >= kRepositories) orders_.erase(orders_.begin());
  orders_.push_back({std::string(repo_path), std::string(state), std::move(hashes), complete});
}

namespace {

// Every ref the walk starts from (the remote-tracking ones are the remote tips too) or that can give
// a commit other parents, one "<object> <refname>" line each.
const Args kRefStateArgs = {"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads",
                            "refs/tags",    "refs/remotes",                      "refs/replace"};
// The files that change how git walks the same refs: the commit-graph (its order is the same with or
// without one, but nothing is taken on trust there), the shallow boundary and the grafts.
const Args kWalkFileArgs = {"rev-parse",
                            "--git-path", "objects/info/commit-graph",
                            "--git-path", "objects/info/commit-graphs/commit-graph-chain",
                            "--git-path", "shallow",
                            "--git-path", "info/grafts"};
constexpr std::string_view kRemoteRefPrefix = "refs/remotes/";

std::vector<std::string_view> remote_tips_of(std::string_view ref_state) {
  std::vector<std::string_view> tips;
  for (auto line : split_lines(ref_state)) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    if (line.substr(space + 1).starts_with(kRemoteRefPrefix)) tips.push_back(line.substr(0, space));
  }
  return tips;
}

// Size and modification time of each file rev-parse named (relative names are inside repo_path).
std::string walk_file_stamps(std::string_view repo_path, std::string_view listed) {
  namespace fs = std::filesystem;
  std::string stamps;
  for (auto line : split_lines(listed)) {
    if (line.empty()) continue;
    fs::path file = fs::path(std::string(line));
    if (file.is_relative()) file = fs::path(std::string(repo_path)) / file;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
      stamps += "-\n";
      continue;
    }
    const auto written = fs::last_write_time(file, ec);
    stamps += std::to_string(size) + " " +
              std::to_string(ec ? 0 : written.time_since_epoch().count()) + "\n";
  }
  return stamps;
}

// What the order of the graph depends on, read now: the refs (whose lines are also the remote
// tips) and the walk files' stamps. The refs' failure is the call's failure; without the stamps the
// order is neither taken from nor given to a cache (`stamps` stays unset).
struct RepositoryState {
  std::string refs;
  std::optional<std::string> stamps;
};

Expected<RepositoryState> read_repository_state(std::string_view repo_path) {
  const std::string repo(repo_path);
  std::optional<std::future<Expected<GitOutput>>> files;
  try {
    files = std::async(std::launch::async, [repo] { return run_git(repo, kWalkFileArgs); });
  } catch (const std::system_error&) {
  }
  auto refs = run_git(repo_path, kRefStateArgs);
  auto listed = files ? files->get() : run_git(repo_path, kWalkFileArgs);
  if (!refs) return std::move(refs).take_error();
  if (!refs->success) return make_error(failure_text(*refs));
  RepositoryState state{std::move(refs->std_out), std::nullopt};
  if (listed && listed->success) state.stamps = walk_file_stamps(repo_path, listed->std_out);
  return state;
}

std::string cache_key(const RepositoryState& state) { return state.refs + "\n" + *state.stamps; }

bool is_hex_hash(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// The graph's fields for exactly these commits, in this order: the same lines the log prints for
// them, without walking the history. None when git fails or answers other commits.
std::optional<std::vector<LogEntry>> read_listed_commits(std::string_view repo_path,
                                                         const std::vector<std::string>& hashes) {
  const Args args = {"log", "--no-walk=unsorted", "--date=relative", kGraphLineFormat, "--stdin"};
  std::string input;
  for (const auto& hash : hashes) {
    if (!is_hex_hash(hash)) return std::nullopt;
    input += hash;
    input += '\n';
  }
  auto out = run_git(repo_path, args, input);
  if (!out || !out->success) return std::nullopt;
  std::vector<LogEntry> entries;
  entries.reserve(hashes.size());
  for (auto line : split_lines(out->std_out)) {
    if (line.empty()) continue;
    auto entry = parse_log_line(line);
    if (!entry || entries.size() >= hashes.size() || entry->hash != hashes[entries.size()]) {
      return std::nullopt;
    }
    entries.push_back(std::move(*entry));
  }
  if (entries.size() != hashes.size()) return std::nullopt;
  return entries;
}

// The window and whether there is more, from up to window + 1 commits in the graph's order.
std::pair<std::vector<LogEntry>, bool> cut_window(std::vector<LogEntry> entries,
                                                  std::uint64_t limit) {
  const bool has_more = entries.size() > limit;
  if (has_more) entries.resize(static_cast<std::size_t>(limit));
  return {std::move(entries), has_more};
}

Expected<CommitGraph> lay_out(std::vector<LogEntry> entries, std::uint64_t limit,
                              std::string_view ref_state) {
  auto [window, has_more] = cut_window(std::move(entries), limit);
  // Nothing in the window to mark: the remote tips cannot change the answer.
  if (window.empty()) return CommitGraph{{}, {}, 0, has_more};
  return layout_commit_graph(std::move(window), has_more, remote_tips_of(ref_state));
}

}  // namespace

Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit,
                                            GraphOrderCache* orders) {
  const std::uint64_t asked = std::min(limit, kMaxGraphWindow) + 1;

  // The state is read before the log, so an order kept with it is never newer than the refs it
  // names. Without a cache (or when the state cannot be read first) it only gives the remote tips,
  // and is read beside the log.
  std::optional<Expected<RepositoryState>> before;
  if (orders != nullptr) {
    before = read_repository_state(repo_path);
    if (!*before || !(*before)->stamps) {
      before.reset();
      orders = nullptr;
    } else if (auto hashes = orders->find(repo_path, cache_key(**before),
                                          static_cast<std::size_t>(asked))) {
      if (auto entries = read_listed_commits(repo_path, *hashes)) {
        return lay_out(std::move(*entries), limit, (*before)->refs);
      }
    }
  }
  std::optional<std::future<Expected<RepositoryState>>> beside;
  if (!before) {
    try {
      const std::string repo(repo_path);
      beside = std::async(std::launch::async, [repo] { return read_repository_state(repo); });
    } catch (const std::system_error&) {
    }
  }

  auto log = run_git(repo_path, graph_log_args(limit));
  if (!log) return std::move(log).take_error();
  if (!log->success) {
    if (is_empty_repository_error(log->std_err)) return CommitGraph{};
    return make_error(failure_text(*log));
  }

  std::vector<LogEntry> entries;
  bool every_line_read = true;
  for (auto line : split_lines(log->std_out)) {
    if (line.empty()) continue;
    auto entry = parse_log_line(line);
    if (!entry) {
      every_line_read = false;
      continue;
    }
    entries.push_back(std::move(*entry));
  }
  // Nothing in the window to mark: the remote tips cannot change the answer.
  if (limit == 0 || entries.empty()) return CommitGraph{{}, {}, 0, entries.size() > limit};

  if (!before) before = beside ? beside->get() : read_repository_state(repo_path);
  if (!*before) return std::move(*before).take_error();
  const RepositoryState& state = **before;

  // Kept only when nothing moved while git walked: the state read again must be the same.
  if (orders != nullptr && every_line_read) {
    auto after = read_repository_state(repo_path);
    if (after && after->stamps && after->refs == state.refs && *after->stamps == *state.stamps) {
      std::vector<std::string> hashes;
      hashes.reserve(entries.size());
      for (const auto& entry : entries) hashes.push_back(entry.hash);
      orders->store(repo_path, cache_key(state), std::move(hashes), entries.size() < asked);
    }
  }
  return lay_out(std::move(entries), limit, state.refs);
}

void commit_graph_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto limit = args.u64("limit");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), limit = *limit,
            orders = &rt.shared<GraphOrderCache>()] {
    return commit_graph_blocking(repo_path, limit, orders);
  });
}

}  // namespace quarvel
