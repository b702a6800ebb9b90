#include "git/log.h"

#include <algorithm>
#include <future>
#include <set>
#include <system_error>

#include "git/commands/entry_shapes.h"
#include "git/log_filing.h"
#include "git/log_walk.h"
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
  // A window of thousands of commits is a megabyte of text: room for about all of it at once.
  std::size_t bytes = 128 + g.warning.size();
  for (const auto& c : g.commits) {
    bytes += 128 + c.hash.size() + c.author.size() + c.date.size() + c.message.size();
    for (const auto& parent : c.parents) bytes += parent.size() + 3;
    for (const auto& ref : c.refs) bytes += ref.size() + 3;
  }
  for (const auto& e : g.edges) bytes += 96 + e.from.size() + e.to.size();
  out.reserve_more(bytes);
  out.begin_object().key("commits");
  quarvel::write_json(out, g.commits);
  out.key("edges");
  quarvel::write_json(out, g.edges);
  out.member("lane_count", g.lane_count).member("has_more", g.has_more).key("warning");
  if (g.warning.empty()) {
    out.null();
  } else {
    out.str(g.warning);
  }
  out.end_object();
}

std::vector<std::string> graph_log_args(std::uint64_t limit, bool with_head,
                                        const std::vector<std::string>& broken) {
  const std::uint64_t window = std::min(limit, kMaxGraphWindow);
  std::vector<std::string> args = {"log"};
  // git drops an --exclude after the option it comes before: each kind of ref gets its own, named
  // below that kind's folder (ref names hold no glob characters).
  for (const auto& [option, prefix] :
       {std::pair<const char*, std::string_view>{"--branches", kept_history::kHeadsPrefix},
        {"--tags", kept_history::kTagsPrefix},
        {"--remotes", kept_history::kRemoteRefPrefix}}) {
    for (const std::string& name : broken) {
      if (name.starts_with(prefix)) args.push_back("--exclude=" + name.substr(prefix.size()));
    }
    args.emplace_back(option);
  }
  if (with_head) args.emplace_back("HEAD");
  // log.showSignature would print each signed commit's check as lines of their own (and run the
  // check for every commit of the window), and i18n.logOutputEncoding the texts in another encoding
  // than the page's.
  args.insert(args.end(),
              {"--topo-order", "--date=relative", "--no-show-signature", "--encoding=UTF-8",
               "--max-count=" + std::to_string(window + 1), graph_line_format()});
  return args;
}

std::vector<Placement> assign_lanes(const std::vector<LogEntry>& entries) {
  // Each slot holds the hash expected next on that lane; an empty view is a free slot. A window of
  // thousands of rows over hundreds of lanes is laid out without a look at every slot per row: the
  // slots are found by the hash they expect, and the free ones are kept in order.
  std::vector<std::string_view> slots;
  std::unordered_map<std::string_view, std::vector<std::size_t>> expecting;
  std::set<std::size_t> free_slots;
  std::vector<Placement> placements;
  placements.reserve(entries.size());
  expecting.reserve(entries.size());
  auto lowest_free = [&]() -> std::size_t {
    if (free_slots.empty()) {
      slots.emplace_back();
      return slots.size() - 1;
    }
    const std::size_t slot = *free_slots.begin();
    free_slots.erase(free_slots.begin());
    return slot;
  };
  auto expect = [&](std::size_t slot, std::string_view hash) {
    slots[slot] = hash;
    if (hash.empty()) {
      free_slots.insert(slot);
    } else {
      expecting[hash].push_back(slot);
    }
  };
  for (std::size_t row = 0; row < entries.size(); ++row) {
    const LogEntry& entry = entries[row];
    std::size_t lane = 0;
    const auto waiting = expecting.find(entry.hash);
    if (waiting != expecting.end()) {
      // Two lines or more meet here: the lowest slot goes on, the others are freed.
      const std::vector<std::size_t> meeting = std::move(waiting->second);
      expecting.erase(waiting);
      lane = *std::min_element(meeting.begin(), meeting.end());
      for (std::size_t slot : meeting) {
        if (slot != lane) expect(slot, {});
      }
    } else {
      lane = lowest_free();
    }
    placements.push_back({lane, row});
    expect(lane, entry.parents.empty() ? std::string_view{} : std::string_view(entry.parents[0]));
    for (std::size_t p = 1; p < entry.parents.size(); ++p) {
      const std::string_view parent = entry.parents[p];
      if (parent.empty() || expecting.contains(parent)) continue;
      expect(lowest_free(), parent);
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

std::vector<bool> walk_remote_tips(const std::vector<LogEntry>& entries,
                                   const std::unordered_map<std::string_view, std::size_t>& index,
                                   const std::vector<std::string_view>& tips) {
  // A commit outside the window leads nowhere inside it: its parents are not known here.
  std::vector<bool> reached(entries.size(), false);
  std::vector<std::size_t> stack;
  auto visit = [&](std::string_view hash) {
    const auto found = index.find(hash);
    if (found == index.end() || reached[found->second]) return;
    reached[found->second] = true;
    stack.push_back(found->second);
  };
  for (std::string_view tip : tips) visit(tip);
  while (!stack.empty()) {
    const std::size_t row = stack.back();
    stack.pop_back();
    for (const auto& parent : entries[row].parents) visit(parent);
  }
  return reached;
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
  if (!remote_tips.empty()) on_remote = walk_remote_tips(window, index, remote_tips);

  std::size_t links = 0;
  for (const auto& entry : window) links += entry.parents.size();
  graph.edges.reserve(links);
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

using namespace kept_history;

// The window and whether there is more, from up to window + 1 commits in the graph's order.
std::pair<std::vector<LogEntry>, bool> cut_window(std::vector<LogEntry> entries,
                                                  std::uint64_t limit) {
  const bool has_more = entries.size() > limit;
  if (has_more) entries.resize(static_cast<std::size_t>(limit));
  return {std::move(entries), has_more};
}

CommitGraph lay_out(std::vector<LogEntry> entries, std::uint64_t limit,
                    const HistoryFiling& filing) {
  auto [window, has_more] = cut_window(std::move(entries), limit);
  CommitGraph graph;
  graph.has_more = has_more;
  // Nothing in the window to mark: the remote tips cannot change the answer.
  if (!window.empty()) {
    graph = layout_commit_graph(std::move(window), has_more, remote_tips_of(filing.refs));
  }
  graph.warning = broken_refs_warning(filing.broken);
  return graph;
}

// Whether git failed for want of an object a ref names (a ref file holding the name of an object
// the repository lacks).
bool is_missing_object_error(std::string_view text) {
  return text.find("bad object") != std::string_view::npos ||
         text.find("missing object") != std::string_view::npos;
}

// Whether HEAD names a commit under `filing` (git refuses a HEAD without one as a start).
bool head_named(const HistoryFiling& filing) {
  const std::size_t end = filing.head.find('\n');
  return end != std::string::npos && is_hex_hash(std::string_view(filing.head).substr(0, end));
}

// The window from the kept history, with the refs that name a missing object left out when git's
// walk fails for one of them.
Expected<std::optional<std::vector<LogEntry>>> kept_window_of_readable_refs(
    std::string_view repo_path, HistoryFiling& filing, std::size_t count,
    GraphOrderCache::History& h, EarlyRun* early) {
  auto entries = kept_window(repo_path, filing, count, h, early);
  if (entries || !is_missing_object_error(entries.error())) return entries;
  if (!leave_out_missing_objects(repo_path, filing)) return entries;
  replace_kept_filing(filing, h);
  return kept_window(repo_path, filing, count, h);
}

}  // namespace

Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit,
                                            GraphOrderCache* orders, const DeferTask& defer) {
  const std::uint64_t asked = std::min(limit, kMaxGraphWindow) + 1;

  // The filing is read first: with a kept history the window is the start of its order under it;
  // without one (or when the kept history cannot answer) it gives the remote tips, HEAD and the
  // refs git cannot read. A history nothing has walked yet, when the walk can be deferred, is
  // answered from the log and walked after it.
  std::shared_ptr<GraphOrderCache::History> walk_after;
  // On a repository's first call git walks while the refs are read: the log of the window without a
  // commit-graph file (only the whole walk is worth answering a first call from the log for), the
  // window's start with one (where the log would order every tag in as well).
  std::optional<EarlyRun> early;
  Expected<HistoryFiling> read = make_error(std::string());
  if (orders != nullptr) {
    auto history = orders->history(repo_path);
    const bool first = defer && never_walked(*history);
    if (first) early = start_early_run(repo_path, asked, graph_log_args(limit, true));
    // Once git has listed the refs, while the settings may still be read: with a commit-graph file
    // to use, what the tags name is read (the walk needs it right after the filing).
    auto on_refs = [&](std::string_view stamps, const std::vector<std::string>& folders,
                       std::string_view refs) {
      if (uses_commit_graph(stamps, refs)) read_tags_ahead(repo_path, folders, refs, *history);
    };
    read = current_filing(repo_path, *history, orders->recheck(), on_refs);
    if (read && read->stamps && (!first || uses_commit_graph(*read->stamps, read->refs))) {
      auto entries = kept_window_of_readable_refs(repo_path, *read, static_cast<std::size_t>(asked),
                                                  *history, early ? &*early : nullptr);
      if (!entries) return std::move(entries).take_error();
      if (*entries) return lay_out(std::move(**entries), limit, *read);
    }
    if (first) walk_after = std::move(history);
  } else {
    read = read_filing(repo_path);
  }
  // The early log of the window, once git has ended, when it read what the filing says.
  auto early_log = [&](const HistoryFiling* filing) -> std::optional<Expected<GitOutput>> {
    if (!early || early->walk || !early->run.valid()) return std::nullopt;
    EarlyRun::Ran& ran = early->wait();
    if (filing != nullptr && !early->stands_for(*filing)) return std::nullopt;
    return std::move(ran.out);
  };
  if (!read) {
    // The log's own failure says more than the refs' (a folder that is no repository).
    auto ran = early_log(nullptr);
    auto log = ran ? std::move(*ran) : run_git(repo_path, graph_log_args(limit, false));
    if (log && !log->success && !is_empty_repository_error(log->std_err)) {
      return make_error(failure_text(*log));
    }
    return std::move(read).take_error();
  }
  HistoryFiling filing = std::move(*read);

  // Without it, or when a ref moved while git read them, git's log runs now.
  auto ran = early_log(&filing);
  auto log = ran ? std::move(*ran)
                 : run_git(repo_path, graph_log_args(limit, head_named(filing), filing.broken));
  if (!log) return std::move(log).take_error();
  if (!log->success && !is_empty_repository_error(log->std_err) &&
      is_missing_object_error(log->std_err) && leave_out_missing_objects(repo_path, filing)) {
    // A ref git cannot read fails the whole log: it is asked again without the broken refs.
    log = run_git(repo_path, graph_log_args(limit, head_named(filing), filing.broken));
    if (!log) return std::move(log).take_error();
  }
  if (!log->success) {
    // A repository without commits is an empty graph, not a failure.
    if (is_empty_repository_error(log->std_err)) return lay_out({}, limit, filing);
    return make_error(failure_text(*log));
  }

  std::vector<LogEntry> entries;
  for (auto line : split_lines(log->std_out)) {
    if (line.empty()) continue;
    auto entry = parse_log_line(line);
    if (entry) entries.push_back(std::move(*entry));
  }
  if (walk_after) {
    keep_unwatched(filing, *walk_after);
    defer_walk(repo_path, filing, walk_after, defer);
  }
  return lay_out(std::move(entries), limit, filing);
}

void commit_graph_entry(CommandCall call, Runtime& rt) {
  constexpr ArgRow kRow{TextArg{"repoPath"}, U64Arg{"limit"}};
  row_entry(std::move(call), rt, kRow,
            [orders = &rt.shared<GraphOrderCache>(), runtime = &rt](const std::string& repo_path,
                                                                    std::uint64_t limit) {
              return commit_graph_blocking(repo_path, limit, orders,
                                           [runtime](std::function<void()> walk) {
                                             runtime->spawn_blocking(std::move(walk));
                                           });
            });
}

}  // namespace quarvel
