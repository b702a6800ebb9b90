#include "git/log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <span>
#include <system_error>

#include "git/commands/entry_shapes.h"
#include "git/commit_graph_file.h"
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

constexpr const char* kGraphLineFormat = "--pretty=format:%H%x00%P%x00%an%x00%ad%x00%s%x00%D";

// The fields of a log line: split at every NUL.
std::vector<std::string_view> split_nul_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t sep = line.find('\0');
    fields.push_back(line.substr(0, sep));
    if (sep == std::string_view::npos) return fields;
    line.remove_prefix(sep + 1);
  }
}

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

// Sample line (fields separated by NUL, shown here as |):
//   9fceb02...|8a1f3c0... 47bd21e...|Ada Lovelace|2 hours ago|Merge branch 'x'|HEAD -> main, origin/main
std::optional<LogEntry> parse_log_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_nul_fields(line);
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
  // Each slot holds the hash expected next on that lane; an empty view is a free slot. A window of
  // thousands of rows over hundreds of lanes is laid out without a look at every slot per row: the
  // slots are found by the hash they expect, and the free ones are kept in order.
  std::vector<std::string_view> slots;
  std::unordered_map<std::string_view, std::vector<std::size_t>> expecting;
  std::set<std::size_t> free_slots;
  std::vector<Placement> placements;
  placements.reserve(entries.size());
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

std::shared_ptr<GraphOrderCache::History> GraphOrderCache::history(std::string_view repo_path) {
  std::lock_guard lock(mu_);
  const auto found = std::find_if(histories_.begin(), histories_.end(),
                                  [&](const auto& kept) { return kept.first == repo_path; });
  std::shared_ptr<History> history;
  if (found != histories_.end()) {
    history = found->second;
    histories_.erase(found);
  } else {
    history = std::make_shared<History>();
    if (histories_.size() >= kRepositories) histories_.erase(histories_.begin());
  }
  histories_.emplace_back(std::string(repo_path), history);
  return history;
}

std::size_t GraphOrderCache::memory_bytes() const {
  std::lock_guard lock(mu_);
  std::size_t bytes = 0;
  for (const auto& kept : histories_) bytes += kept.second->bytes.load();
  return bytes;
}

std::size_t GraphOrderCache::state_reads() const {
  std::lock_guard lock(mu_);
  std::size_t reads = 0;
  for (const auto& kept : histories_) reads += kept.second->state_reads.load();
  return reads;
}

namespace {

// Every ref the walk starts from (the remote-tracking ones are the remote tips too) or that can give
// a commit other parents, one "<object> <refname>" line each. (Asking for the objects' types too
// would have git open the object store on every call: a tenth of a second at a million commits.)
const Args kRefStateArgs = {"for-each-ref", "--format=%(objectname) %(refname)",
                            "refs/heads",   "refs/tags",
                            "refs/remotes", "refs/replace"};
// What each tag names: "<object> <refname> <type> <peeled object> <peeled type> <committer time>
// <peeled committer time>" (the peeled ones empty unless the tag is a tag object, the times empty
// where no commit is named). Read only when a tag's object is not known yet.
const Args kTagTypeArgs = {"for-each-ref",
                           "--format=%(objectname) %(refname) %(objecttype) %(*objectname) "
                           "%(*objecttype) %(committerdate:unix) %(*committerdate:unix)",
                           "refs/tags"};
// The files that change how git walks the same refs: the commit-graph (its order is the same with or
// without one, but nothing is taken on trust there), the shallow boundary and the grafts.
// HEAD comes first (its commit and the branch it names, or HEAD when detached): the decorations the
// log prints depend on it. Last come the folders the state is read from, as absolute paths: the git
// folder (HEAD), the common folder (the refs, packed-refs and shallow), the commit-graph files'
// folder and the grafts' folder.
const Args kWalkFileArgs = {"rev-parse",
                            "HEAD",
                            "--symbolic-full-name",
                            "HEAD",
                            "--git-path",
                            "objects/info/commit-graph",
                            "--git-path",
                            "objects/info/commit-graphs/commit-graph-chain",
                            "--git-path",
                            "shallow",
                            "--git-path",
                            "info/grafts",
                            "--path-format=absolute",
                            "--git-dir",
                            "--git-common-dir",
                            "--git-path",
                            "objects/info",
                            "--git-path",
                            "info"};
// The lines rev-parse answers kWalkFileArgs with: HEAD's two, the walk files' four, the folders' four.
constexpr std::size_t kHeadLines = 2;
constexpr std::size_t kWalkFileLines = 4;
constexpr std::size_t kStateFolderLines = 4;
constexpr std::string_view kRemoteRefPrefix = "refs/remotes/";
constexpr std::string_view kReplaceRefPrefix = "refs/replace/";

// A walk of the whole history is a read that holds no lock, and what it finds is kept: it may take
// longer than a command (a few million commits without a commit-graph file take tens of seconds),
// and the calls of the same repository wait for it rather than start their own.
constexpr std::uint64_t kHistoryWalkTimeoutSecs = 180;
constexpr std::size_t kHistoryWalkMaxBytes = std::size_t{1} << 30;  // 1 GiB
constexpr std::string_view kHistoryWalkTimeoutText =
    "quarvel: walking the history took longer than 180 seconds. a commit-graph file makes it "
    "fast: git commit-graph write --reachable";

struct RefLine {
  std::string_view object;
  std::string_view name;
  std::string_view type;
  std::string_view peeled;
  std::string_view peeled_type;
};

std::vector<RefLine> ref_lines(std::string_view ref_state) {
  std::vector<RefLine> refs;
  for (auto line : split_lines(ref_state)) {
    std::string_view parts[5];
    std::size_t n = 0;
    for (; n < 5; ++n) {
      const std::size_t space = line.find(' ');
      parts[n] = line.substr(0, space);
      if (space == std::string_view::npos) {
        line = {};
        ++n;
        break;
      }
      line.remove_prefix(space + 1);
    }
    if (n < 2 || parts[1].empty()) continue;
    refs.push_back({parts[0], parts[1], parts[2], parts[3], parts[4]});
  }
  return refs;
}

std::vector<std::string_view> remote_tips_of(std::string_view ref_state) {
  std::vector<std::string_view> tips;
  for (const RefLine& ref : ref_lines(ref_state)) {
    if (ref.name.starts_with(kRemoteRefPrefix)) tips.push_back(ref.object);
  }
  return tips;
}

// Where the walk starts, as git takes --branches, --tags and --remotes: the refs under refs/heads,
// then refs/tags, then refs/remotes, each by name (for-each-ref sorts them so). `objects` are what
// git is given (git peels tags itself and passes over trees and blobs); `commits` the commits they
// are, for ordering in memory, when each one is known (a tag of a tag is not).
struct WalkStarts {
  std::vector<std::string> objects;
  std::vector<std::string> commits;
  bool commits_known = true;
};

// What the tag lines of kTagTypeArgs name, into `h.peeled`.
void learn_tag_lines(std::string_view listed, GraphOrderCache::History& h) {
  if (h.peeled.size() > 100'000) h.peeled.clear();
  for (auto line : split_lines(listed)) {
    // Seven fields, single spaces between them (ref names hold none); empty ones stay in place.
    std::string_view parts[7];
    std::size_t n = 0;
    for (; n < 7; ++n) {
      const std::size_t space = line.find(' ');
      parts[n] = line.substr(0, space);
      if (space == std::string_view::npos) break;
      line.remove_prefix(space + 1);
    }
    if (n != 6) continue;
    const std::string_view object = parts[0], type = parts[2], peeled_object = parts[3],
                           peeled_type = parts[4];
    GraphOrderCache::History::Peeled peeled;
    std::string_view time;
    if (type == "commit") {
      peeled.commit = object;
      time = parts[5];
    } else if (type == "tag" && peeled_type == "commit") {
      peeled.commit = peeled_object;
      time = parts[6];
    } else if (type == "tag" && peeled_type == "tag") {
      peeled.nested = true;
    }
    if (!peeled.commit.empty()) {
      const auto parsed = std::from_chars(time.data(), time.data() + time.size(), peeled.time);
      if (parsed.ec != std::errc{} || parsed.ptr != time.data() + time.size()) continue;
    }
    h.peeled[std::string(object)] = std::move(peeled);
  }
}

// What the tags name, into `h.peeled`: read from git when a tag's object is neither a known commit
// nor a tag object met before (tag objects never change what they name, so what a read made
// beside the state says holds whatever the refs were then). `generations`, when given, tell the
// tags on the commits they hold at once (the commit and its date): git is asked, or the read made
// beside the state waited for, only for the others.
void learn_tags(std::string_view repo_path, const std::vector<RefLine>& refs,
                GraphOrderCache::History& h, const CommitGenerations* generations = nullptr) {
  if (h.peeled.size() > 100'000) h.peeled.clear();
  auto unknown = [&] {
    bool any = false;
    for (const RefLine& ref : refs) {
      if (!ref.name.starts_with("refs/tags/")) continue;
      const auto id = h.dag.find(ref.object);
      if ((id && h.dag.has_line(*id)) || h.peeled.contains(std::string(ref.object))) continue;
      if (generations) {
        if (const auto generation = generations->generation(ref.object)) {
          h.peeled[std::string(ref.object)] = {std::string(ref.object),
                                               static_cast<std::int64_t>(generation->commit_date),
                                               false, *generation};
          continue;
        }
      }
      any = true;
    }
    return any;
  };
  if (h.tags_read_ahead && (!generations || unknown())) {
    std::future<std::string> ahead = std::move(*h.tags_read_ahead);
    h.tags_read_ahead.reset();
    learn_tag_lines(ahead.get(), h);
  }
  if (!unknown()) return;
  auto out = run_git(repo_path, kTagTypeArgs);
  if (!out || !out->success) return;
  learn_tag_lines(out->std_out, h);
}

// On a repository's first call, has git read what its tags name beside the state (see
// History::tags_read_ahead), unless a walk runs or has been kept.
void read_tags_ahead(std::string_view repo_path, GraphOrderCache::History& h) {
  std::unique_lock lock(h.mu, std::try_to_lock);
  if (!lock.owns_lock() || h.valid || !h.peeled.empty() || h.tags_read_ahead) return;
  try {
    h.tags_read_ahead = std::async(std::launch::async, [repo = std::string(repo_path)] {
      auto out = run_git(repo, kTagTypeArgs);
      return out && out->success ? std::move(out->std_out) : std::string();
    });
  } catch (const std::system_error&) {
    // No thread for it: the walk reads the tags itself.
  }
}

WalkStarts walk_starts(std::string_view repo_path, std::string_view ref_state,
                       GraphOrderCache::History& h) {
  WalkStarts starts;
  const std::vector<RefLine> refs = ref_lines(ref_state);
  learn_tags(repo_path, refs, h);
  for (std::string_view prefix : {"refs/heads/", "refs/tags/", "refs/remotes/"}) {
    for (const RefLine& ref : refs) {
      if (!ref.name.starts_with(prefix)) continue;
      starts.objects.emplace_back(ref.object);
      // Branches name commits; one that names anything else is not found among the commits
      // read, and the history is walked by git instead.
      if (prefix != std::string_view("refs/tags/")) {
        starts.commits.emplace_back(ref.object);
        continue;
      }
      const auto id = h.dag.find(ref.object);
      if (id && h.dag.has_line(*id)) {
        starts.commits.emplace_back(ref.object);
        continue;
      }
      const auto peeled = h.peeled.find(std::string(ref.object));
      if (peeled == h.peeled.end() || peeled->second.nested) {
        starts.commits_known = false;
      } else if (!peeled->second.commit.empty()) {
        starts.commits.push_back(peeled->second.commit);
      }
      // A tag of a tree or a blob adds no commit: git passes over it too.
    }
  }
  return starts;
}

// What the parents git sees depend on besides the objects: the replace refs and the walk files.
std::string walk_basis(std::string_view ref_state, std::string_view stamps) {
  std::string basis(stamps);
  for (const RefLine& ref : ref_lines(ref_state)) {
    if (!ref.name.starts_with(kReplaceRefPrefix)) continue;
    basis += ref.object;
    basis += ' ';
    basis += ref.name;
    basis += '\n';
  }
  return basis;
}

// Size and modification time of each file rev-parse named (relative names are inside repo_path).
std::string walk_file_stamps(std::string_view repo_path, std::span<const std::string_view> listed) {
  namespace fs = std::filesystem;
  std::string stamps;
  for (std::string_view line : listed) {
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

// What the order of the graph depends on, read now (see GraphOrderCache::History::State). The refs'
// failure is the call's failure; without the stamps the order is neither taken from nor given to a
// kept history.
using RepositoryState = GraphOrderCache::History::State;

// `on_stamps` is told the walk files' stamps as soon as git has named them, before the refs are in.
Expected<RepositoryState> read_repository_state(
    std::string_view repo_path, const std::function<void(std::string_view)>& on_stamps = {}) {
  const std::string repo(repo_path);
  std::optional<std::future<Expected<GitOutput>>> refs_run;
  try {
    refs_run = std::async(std::launch::async, [repo] { return run_git(repo, kRefStateArgs); });
  } catch (const std::system_error&) {
  }
  auto listed = run_git(repo_path, kWalkFileArgs);
  RepositoryState state;
  if (listed && listed->success) {
    const std::vector<std::string_view> lines = split_lines(listed->std_out);
    if (lines.size() == kHeadLines + kWalkFileLines + kStateFolderLines) {
      for (std::size_t i = 0; i < kHeadLines; ++i) {
        state.head += lines[i];
        state.head += '\n';
      }
      state.stamps =
          walk_file_stamps(repo_path, std::span(lines).subspan(kHeadLines, kWalkFileLines));
      for (std::size_t i = kHeadLines + kWalkFileLines; i < lines.size(); ++i) {
        state.folders.emplace_back(lines[i]);
      }
      if (on_stamps) on_stamps(*state.stamps);
    }
  }
  auto refs = must_succeed(refs_run ? refs_run->get() : run_git(repo_path, kRefStateArgs));
  if (!refs) return std::move(refs).take_error();
  state.refs = std::move(refs->std_out);
  return state;
}

// A watch of the folders the state is read from (`folders` as read_repository_state names them):
// the git folder and the common one by themselves (HEAD, packed-refs, shallow), the refs trees below
// them (the reftable ones too), the commit-graph files' folder with the chain's below it, and the
// grafts' folder by itself. A folder that is missing is watched for through the folder above it.
// None when a folder cannot be watched.
std::unique_ptr<TreeWatch> watch_state_folders(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  if (folders.size() != kStateFolderLines) return nullptr;
  const fs::path git_dir(folders[0]), common(folders[1]);
  std::vector<std::pair<fs::path, bool>> wanted = {{git_dir, false},
                                                   {git_dir / "refs", true},
                                                   {git_dir / "reftable", true},
                                                   {fs::path(folders[2]), true},
                                                   {fs::path(folders[3]), false}};
  if (common != git_dir) {
    wanted.insert(wanted.end(),
                  {{common, false}, {common / "refs", true}, {common / "reftable", true}});
  }
  std::vector<TreeWatch::Tree> trees;
  std::vector<fs::path> missing;
  for (const auto& [folder, subfolders] : wanted) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(folder, ec).type();
    if (type == fs::file_type::directory) {
      trees.push_back({folder, {}, subfolders});
    } else if (type == fs::file_type::not_found) {
      missing.push_back(folder);
      trees.push_back({folder.parent_path(), {}, false});
    } else {
      return nullptr;  // a link or a file where a folder belongs: nothing to watch soundly
    }
  }
  auto watch = TreeWatch::start(trees, GraphOrderCache::kMaxWatchedFolders);
  if (!watch) return nullptr;
  // One made before the folder above it was watched went unseen.
  for (const fs::path& folder : missing) {
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found) return nullptr;
  }
  return std::make_unique<TreeWatch>(std::move(*watch));
}

// What git finds the repository by, from repo_path: the ".git" of that folder and of each folder
// above it (its kind, and a file's size and time). A ".git" made or changed there (a repository
// made inside the one opened, a worktree's link file rewritten) leads git to another repository,
// which no watch of the folders of the one it found before can see.
std::string discovery_stamp(std::string_view repo_path) {
  namespace fs = std::filesystem;
  std::string stamp;
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(std::string(repo_path)), ec).lexically_normal();
  for (int depth = 0; depth < 256 && !ec; ++depth) {
    const fs::path dot_git = folder / ".git";
    const fs::file_type type = fs::symlink_status(dot_git, ec).type();
    ec.clear();
    stamp += std::to_string(static_cast<int>(type));
    if (type == fs::file_type::regular) {
      const auto size = fs::file_size(dot_git, ec);
      const auto written = fs::last_write_time(dot_git, ec);
      stamp +=
          ":" + std::to_string(size) + ":" + std::to_string(written.time_since_epoch().count());
      ec.clear();
    }
    stamp += '\n';
    if (!folder.has_relative_path()) break;
    folder = folder.parent_path();
  }
  return stamp;
}

// The state for a call with a kept history: the one git read last, while the watch of its folders
// has seen nothing, git would find the same repository and the recheck is not due; else git reads
// it now, with a watch of the folders the last read named started first (it is kept only when
// this read names the same folders).
// `on_stamps` as for read_repository_state, when git reads the state.
Expected<RepositoryState> current_state(
    std::string_view repo_path, GraphOrderCache::History& h, std::chrono::milliseconds recheck,
    const std::function<void(std::string_view)>& on_stamps = {}) {
  std::lock_guard lock(h.state_mu);
  const auto now = std::chrono::steady_clock::now();
  if (h.state && h.watch && now - h.state_read_at < recheck && !h.watch->changed() &&
      discovery_stamp(repo_path) == h.discovery) {
    return *h.state;
  }
  h.watch.reset();
  std::unique_ptr<TreeWatch> watch = h.state ? watch_state_folders(h.state->folders) : nullptr;
  h.discovery = discovery_stamp(repo_path);
  ++h.state_reads;
  auto state = read_repository_state(repo_path, on_stamps);
  if (!state || !state->stamps) {
    h.state.reset();
    return state;
  }
  if (watch && h.state->folders != state->folders) watch.reset();
  h.state = *state;
  h.watch = std::move(watch);
  h.state_read_at = now;
  return state;
}

// Keeps a state read without a watch (beside the log), so that the next call can watch its folders.
void keep_unwatched(const RepositoryState& state, GraphOrderCache::History& h) {
  std::lock_guard lock(h.state_mu);
  if (!state.stamps || (h.state && h.watch)) return;
  h.state = state;
}

bool is_hex_hash(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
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

std::optional<std::vector<CommitDag::Id>> start_ids(const CommitDag& dag,
                                                    const WalkStarts& starts) {
  std::vector<CommitDag::Id> ids;
  ids.reserve(starts.commits.size());
  for (std::string_view hash : starts.commits) {
    const auto id = dag.find(hash);
    if (!id || !dag.has_line(*id)) return std::nullopt;
    ids.push_back(*id);
  }
  return ids;
}

void remember_size(GraphOrderCache::History& h) {
  h.bytes = h.dag.memory_bytes() +
            (h.starts.capacity() + h.tips.capacity() + h.order.capacity()) * sizeof(CommitDag::Id) +
            h.refs.capacity() + h.basis.capacity();
}

// Walks the whole history from `starts` with git, keeping every commit reached and git's order of
// them. The order computed in memory is checked against git's: only when they agree are later states
// ordered in memory.
Status walk_history(std::string_view repo_path, const RepositoryState& state,
                    const WalkStarts& starts, GraphOrderCache::History& h) {
  h.valid = false;
  h.windowed = false;
  h.whole = true;
  h.dag = CommitDag{};
  h.order.clear();
  h.starts.clear();
  h.tips.clear();
  h.bytes = 0;
  if (starts.objects.empty()) return Unit{};  // an empty repository: nothing to walk
  std::string input;
  for (const auto& object : starts.objects) {
    if (!is_hex_hash(object))
      return make_error("quarvel: git named a ref's object oddly: " + object);
    input += object;
    input += '\n';
  }
  const Args args = {"rev-list", "--topo-order", "--parents", "--timestamp", "--stdin"};
  // The whole history's walk prints about 100 bytes a commit: more than a run keeps by default
  // from a million commits on, so it gets a bound of its own (about ten million commits).
  auto out = run_git_bounded(repo_path, args, kHistoryWalkMaxBytes, input, kHistoryWalkTimeoutSecs);
  if (!out) return std::move(out).take_error();
  if (!out->success) {
    // The walk's own time-out names its cure instead of the runner's time-out text.
    if (out->exit_code == -1 && out->signal == 0 &&
        out->std_err == local_timeout_text(kHistoryWalkTimeoutSecs)) {
      return make_error(std::string(kHistoryWalkTimeoutText));
    }
    return make_error(failure_text(*out));
  }
  std::vector<CommitDag::Id> order;
  if (!h.dag.read_rev_list(out->std_out, &order) || !h.dag.complete()) {
    return make_error("quarvel: git's walk of the history could not be read");
  }
  std::string().swap(out->std_out);
  h.dag.shrink();
  order.shrink_to_fit();
  h.order = std::move(order);
  h.derivable = false;
  if (starts.commits_known) {
    if (auto ids = start_ids(h.dag, starts)) {
      h.starts = std::move(*ids);
      h.derivable = topo_order(h.dag, h.starts, &h.tips) == h.order;
    }
  }
  h.refs = state.refs;
  h.basis = walk_basis(state.refs, *state.stamps);
  h.valid = true;
  remember_size(h);
  return Unit{};
}

// The order of the new state from the kept one: the commits not known yet are read on their own (all
// that the new starts reach and the kept ones do not), and the whole is ordered in memory. False
// when that cannot be done soundly; the kept history is then left unusable.
bool derive_history(std::string_view repo_path, const RepositoryState& state,
                    const WalkStarts& starts, GraphOrderCache::History& h) {
  if (!starts.commits_known) return false;
  // Commits no longer reached pile up as branches are rewritten: walk afresh once they outweigh
  // the history itself.
  if (h.dag.size() > 2 * h.order.size() + 100'000) return false;
  std::string input;
  for (std::string_view hash : starts.commits) {
    const auto id = h.dag.find(hash);
    if (id && h.dag.has_line(*id)) continue;
    if (!is_hex_hash(hash)) return false;
    input += hash;
    input += '\n';
  }
  if (!input.empty()) {
    // Only the tips bound what is known: a tag or a branch that another one reaches adds nothing
    // to it, and each start costs git a read before it walks.
    for (CommitDag::Id id : h.tips) input += "^" + h.dag.hash(id) + "\n";
    const Args args = {"rev-list", "--parents", "--timestamp", "--stdin"};
    auto out = run_git(repo_path, args, input);
    h.valid = false;  // from here on the history may hold part of a read
    if (!out || !out->success || !h.dag.read_rev_list(out->std_out) || !h.dag.complete()) {
      return false;
    }
  }
  auto ids = start_ids(h.dag, starts);
  if (!ids) return false;
  std::vector<CommitDag::Id> tips;
  auto order = topo_order(h.dag, *ids, &tips);
  if (!order) return false;
  h.tips = std::move(tips);
  h.starts = std::move(*ids);
  h.order = std::move(*order);
  h.refs = state.refs;
  h.valid = true;
  remember_size(h);
  return true;
}

// Whether git orders with a commit-graph file: the walk files' stamps name one (a single file or a
// chain: their first two lines, "-" for a file that is missing) and neither a shallow nor a graft
// file (the next two) nor a replace ref makes git leave it aside.
bool uses_commit_graph(std::string_view stamps, std::string_view ref_state) {
  std::string_view lines[4];
  for (auto& line : lines) {
    const std::size_t end = stamps.find('\n');
    line = stamps.substr(0, end);
    stamps.remove_prefix(end == std::string_view::npos ? stamps.size() : end + 1);
  }
  if (lines[0] == "-" && lines[1] == "-") return false;
  if (lines[2] != "-" || lines[3] != "-") return false;
  for (const RefLine& ref : ref_lines(ref_state)) {
    if (ref.name.starts_with(kReplaceRefPrefix)) return false;
  }
  return true;
}

// How many commits a walk with a commit-graph file reads for a window of `count`: twice as many,
// and 300 more at least, so that the next pages are slices of what it read.
std::size_t window_walk_size(std::size_t count) {
  const std::size_t most = static_cast<std::size_t>(kMaxGraphWindow) + 1;
  if (count >= most / 2) return most;
  return std::min(most, std::max(2 * count, count + 300));
}

// The first `size` commits of git's order from `objects` (in the order given), into a new `h.dag`
// and `h.order`.
Status read_order_start(std::string_view repo_path, const std::vector<std::string_view>& objects,
                        std::size_t size, GraphOrderCache::History& h) {
  h.dag = CommitDag{};
  h.order.clear();
  // git takes a start named twice at its first place, so each is given once: every start costs git
  // a read of its object before it walks.
  std::string input;
  std::unordered_set<std::string_view> given;
  for (std::string_view object : objects) {
    if (!is_hex_hash(object)) {
      return make_error("quarvel: git named a ref's object oddly: " + std::string(object));
    }
    if (!given.insert(object).second) continue;
    input += object;
    input += '\n';
  }
  const Args args = {
      "rev-list", "--topo-order", "--parents", "--timestamp", "--max-count=" + std::to_string(size),
      "--stdin"};
  auto out = run_git_bounded(repo_path, args, kHistoryWalkMaxBytes, input, kHistoryWalkTimeoutSecs);
  if (!out) return std::move(out).take_error();
  if (!out->success) {
    if (out->exit_code == -1 && out->signal == 0 &&
        out->std_err == local_timeout_text(kHistoryWalkTimeoutSecs)) {
      return make_error(std::string(kHistoryWalkTimeoutText));
    }
    return make_error(failure_text(*out));
  }
  if (!h.dag.read_rev_list(out->std_out, &h.order)) {
    return make_error("quarvel: git's walk of the history could not be read");
  }
  return Unit{};
}

// The outside tags whose commits may have one of the bottoms as an ancestor, by the generations in
// the commit-graph files (an ancestor's are always lower). Every tag, when a bottom's generation is
// not in the files; a tag whose commit's is not (a commit made since they were written) stays. A
// generation once read is kept with what the tag names: it is the commit's own, whatever files
// git writes later.
std::vector<std::string_view> tags_above_bottoms(
    const CommitGenerations* generations,
    const std::vector<std::pair<std::string_view, GraphOrderCache::History::Peeled*>>& tags,
    const std::vector<CommitDag::Id>& bottoms, const GraphOrderCache::History& h) {
  std::vector<std::string_view> above;
  for (const auto& [name, peeled] : tags) above.push_back(name);
  if (bottoms.empty() || !generations) return above;
  std::vector<CommitGenerations::Generation> lows;
  for (CommitDag::Id id : bottoms) {
    const auto generation = generations->generation(h.dag.hash(id));
    if (!generation) return above;
    lows.push_back(*generation);
  }
  above.clear();
  for (const auto& [name, peeled] : tags) {
    if (!peeled->generation) peeled->generation = generations->generation(peeled->commit);
    const auto& high = peeled->generation;
    if (!high || std::any_of(lows.begin(), lows.end(), [&](const auto& low) {
          return CommitGenerations::may_reach(*high, low);
        })) {
      above.push_back(name);
    }
  }
  return above;
}

// Whether the tags leave `h.order`, the start of git's order from the branches and remote-tracking
// branches alone, as it is with them. A tag on a commit of that start is reached from a branch and
// adds nothing; so does a tag of a tree or a blob. Any other tag (on a commit that start does not
// reach) changes none of its commits as long as none of them is an ancestor of it (the tag would
// hold that commit back until its own line is shown) and every tip among them is newer than the
// tag's commit: git takes the tips newest first, and would come to the tag only once everything
// from the newer tips that the tag holds nothing back of is shown, which is where the start ends.
// So the order from the branches alone is the order with every tag for as far as it reaches,
// however old the tags: git would walk the whole history below the oldest tag to order them in.
// A tag on a tip that only remote-tracking branches name puts that tip ahead of them among tips of
// the same time; where there are such, the tags are not left out. A tag of a tag, or a tag whose
// commit git cannot name, is not judged (false).
// `meanwhile` runs while git answers that last question, when it is asked.
bool tags_leave_order(std::string_view repo_path, const RepositoryState& state,
                      const std::vector<RefLine>& refs, std::size_t size,
                      GraphOrderCache::History& h, const std::function<void()>& meanwhile) {
  // The tags on commits the start does not reach, with what they name.
  std::vector<std::pair<std::string_view, GraphOrderCache::History::Peeled*>> outside;
  std::int64_t newest = INT64_MIN;    // the newest commit among them
  std::vector<CommitDag::Id> inside;  // the commits of the start that tags name
  const auto generations = state.folders.size() == kStateFolderLines
                               ? CommitGenerations::open(std::filesystem::path(state.folders[2]))
                               : std::nullopt;
  learn_tags(repo_path, refs, h, generations ? &*generations : nullptr);
  for (const RefLine& ref : refs) {
    if (!ref.name.starts_with("refs/tags/")) continue;
    auto commit = h.dag.find(ref.object);
    if (!commit || !h.dag.has_line(*commit)) {
      const auto peeled = h.peeled.find(std::string(ref.object));
      if (peeled == h.peeled.end() || peeled->second.nested) return false;
      if (peeled->second.commit.empty()) continue;
      commit = h.dag.find(peeled->second.commit);
      if (!commit || !h.dag.has_line(*commit)) {
        outside.emplace_back(ref.name, &peeled->second);
        newest = std::max(newest, peeled->second.time);
        continue;
      }
    }
    inside.push_back(*commit);
  }
  // The tips: the commits of the start that none of it has as a parent, and how many of them have
  // each committer time. The bottoms: those with no parent in the start.
  std::vector<char> has_child(h.dag.size(), 0), in_start(h.dag.size(), 0);
  std::unordered_map<std::int64_t, std::size_t> tips_at;
  for (CommitDag::Id id : h.order) {
    if (!has_child[id]) ++tips_at[h.dag.time(id)];
    for (CommitDag::Id parent : h.dag.parents(id)) has_child[parent] = 1;
    in_start[id] = 1;
  }
  // A tag on a tip that only remote-tracking branches name moves that tip ahead of them (git
  // takes the tags before the remote-tracking branches), which matters only beside a tip of the
  // same time.
  std::unordered_set<std::string_view> branch_commits;
  for (const RefLine& ref : refs) {
    if (ref.name.starts_with("refs/heads/")) branch_commits.insert(ref.object);
  }
  for (CommitDag::Id id : inside) {
    if (has_child[id] || tips_at[h.dag.time(id)] < 2) continue;
    if (!branch_commits.contains(h.dag.hash(id))) return false;
  }
  if (outside.empty()) return true;
  // The branches' history ended before the start did: the tags come next.
  if (h.order.size() < size) return false;
  for (const auto& [time, tips] : tips_at) {
    if (time <= newest) return false;
  }
  // Whether a tag has a commit of the start as an ancestor. Only the bottoms need asking about:
  // every commit of the start has one of them as an ancestor (follow its parents inside the start),
  // so a tag that has any commit of the start as an ancestor has a bottom too.
  std::vector<CommitDag::Id> bottoms;
  for (CommitDag::Id id : h.order) {
    const auto parents = h.dag.parents(id);
    if (std::none_of(parents.begin(), parents.end(), [&](CommitDag::Id p) { return in_start[p]; }))
      bottoms.push_back(id);
  }
  // git is asked only about the tags the levels leave open, in pieces that keep the command line
  // well under the system's bound (with a commit-graph file git tells an older tag at once: it
  // cannot be a descendant of a newer commit). Many of them are asked about as all the tags.
  const std::vector<std::string_view> open_tags =
      tags_above_bottoms(generations ? &*generations : nullptr, outside, bottoms, h);
  if (open_tags.empty()) return true;
  const std::unordered_set<std::string_view> asked_tags(open_tags.begin(), open_tags.end());
  Args patterns;
  if (open_tags.size() <= 100) {
    patterns.assign(open_tags.begin(), open_tags.end());
  } else {
    patterns = {"refs/tags"};
  }
  constexpr std::size_t kPiece = 2000;
  std::vector<Args> asks;
  for (CommitDag::Id id : bottoms) {
    if (asks.empty() || asks.back().size() >= kPiece + 2)
      asks.push_back({"for-each-ref", "--format=%(refname)"});
    asks.back().push_back("--contains=" + h.dag.hash(id));
  }
  auto none_outside = [&repo_path, &asked_tags, &patterns, asks = std::move(asks)] {
    for (Args args : asks) {
      args.insert(args.end(), patterns.begin(), patterns.end());
      auto out = run_git(repo_path, args);
      if (!out || !out->success) return false;
      for (auto name : split_lines(out->std_out)) {
        if (asked_tags.contains(name)) return false;
      }
    }
    return true;
  };
  std::future<bool> answer;
  try {
    answer = std::async(std::launch::async, none_outside);
  } catch (const std::system_error&) {
    return none_outside();  // no thread for it: asked first, the rest after
  }
  if (meanwhile) meanwhile();
  return answer.get();
}

std::optional<std::vector<LogEntry>> window_fields(std::string_view repo_path,
                                                   const RepositoryState& state, std::size_t count,
                                                   GraphOrderCache::History& h);

// With a commit-graph file: the start of git's order for a window of `count`, read from the
// branches and remote-tracking branches alone when the tags cannot change it, else from every ref
// as the log does.
Status walk_order_start(std::string_view repo_path, const RepositoryState& state, std::size_t count,
                        GraphOrderCache::History& h) {
  h.valid = false;
  h.derivable = false;
  h.starts.clear();
  h.tips.clear();
  h.bytes = 0;
  const std::vector<RefLine> refs = ref_lines(state.refs);
  std::vector<std::string_view> branches, every;
  for (std::string_view prefix : {"refs/heads/", "refs/tags/", "refs/remotes/"}) {
    for (const RefLine& ref : refs) {
      if (!ref.name.starts_with(prefix)) continue;
      every.push_back(ref.object);
      if (prefix != std::string_view("refs/tags/")) branches.push_back(ref.object);
    }
  }
  const std::size_t size = window_walk_size(count);
  bool read = false;
  if (!branches.empty() && branches.size() < every.size()) {
    auto walked = read_order_start(repo_path, branches, size, h);
    if (!walked) return walked;
    // While git answers for the tags, the fields of the window this start gives are read (and
    // kept), which is the answer whenever the tags leave the start as it is.
    read = tags_leave_order(repo_path, state, refs, size, h,
                            [&] { (void)window_fields(repo_path, state, count, h); });
  }
  if (!read && !every.empty()) {
    auto walked = read_order_start(repo_path, every, size, h);
    if (!walked) return walked;
  }
  if (every.empty()) {
    h.dag = CommitDag{};
    h.order.clear();
  }
  h.windowed = true;
  h.whole = h.order.size() < size;
  h.refs = state.refs;
  h.basis = walk_basis(state.refs, *state.stamps);
  h.valid = true;
  remember_size(h);
  return Unit{};
}

// With a commit-graph file, the start of the order in a state the kept one reaches by new commits
// on the commit the order shows first: one branch or remote-tracking branch moved from that commit
// to a line of new commits on it, each with one parent, the newest newer than that commit (a
// commit, or a fast-forward, on the newest line). That commit is the newest tip, so nothing the
// kept order reaches stands on it (nor on the line above it), and no tag reaches the line: it
// would reach that commit, which the tags check of the kept start rules out. git then shows the
// line first and after it the kept order, as before. False when the state is not such a one (the
// kept start may then hold part of the line; it is read again).
bool prepend_new_line(std::string_view repo_path, const RepositoryState& state,
                      GraphOrderCache::History& h) {
  if (h.order.empty()) return false;
  const std::vector<std::string_view> old_lines = split_lines(h.refs);
  const std::vector<std::string_view> new_lines = split_lines(state.refs);
  if (old_lines.size() != new_lines.size()) return false;
  std::optional<std::size_t> changed;
  for (std::size_t i = 0; i < old_lines.size(); ++i) {
    if (old_lines[i] == new_lines[i]) continue;
    if (changed) return false;
    changed = i;
  }
  if (!changed) return false;
  const std::vector<RefLine> was = ref_lines(old_lines[*changed]);
  const std::vector<RefLine> now = ref_lines(new_lines[*changed]);
  if (was.size() != 1 || now.size() != 1 || was[0].name != now[0].name) return false;
  const std::string_view name = now[0].name;
  if (!name.starts_with("refs/heads/") && !name.starts_with(kRemoteRefPrefix)) return false;
  const CommitDag::Id first = h.order.front();
  if (was[0].object != h.dag.hash(first) || !is_hex_hash(now[0].object)) return false;
  if (const auto known = h.dag.find(now[0].object); known && h.dag.has_line(*known)) return false;

  constexpr std::size_t kMostNew = 1000;
  const Args args = {"rev-list", "--parents", "--timestamp",
                     "--max-count=" + std::to_string(kMostNew + 1), "--stdin"};
  const std::string input = std::string(now[0].object) + "\n^" + h.dag.hash(first) + "\n";
  auto out = run_git(repo_path, args, input);
  if (!out || !out->success) return false;
  h.valid = false;  // from here on the kept start may hold part of the read
  std::vector<CommitDag::Id> line;
  if (!h.dag.read_rev_list(out->std_out, &line) || line.empty() || line.size() > kMostNew ||
      h.dag.hash(line.front()) != now[0].object || h.dag.time(line.front()) <= h.dag.time(first)) {
    return false;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto parents = h.dag.parents(line[i]);
    const CommitDag::Id below = i + 1 < line.size() ? line[i + 1] : first;
    if (parents.size() != 1 || parents[0] != below) return false;
  }
  line.insert(line.end(), h.order.begin(), h.order.end());
  h.order = std::move(line);
  h.refs = state.refs;
  h.valid = true;
  remember_size(h);
  return true;
}

// With a commit-graph file, whether the kept start stands in a state whose refs differ from the
// kept ones only in branches and remote-tracking branches that leave git's starts as they were.
// git takes the tips of what it is given newest first and, among tips of the same time, in the
// order it was given them (each once, at its first place); a commit with a child is no tip and
// waits for its children like any other. So a ref added or removed on a commit that a commit of the
// start has as a parent changes nothing (that commit stays reached, through the child), nor does
// one on a commit that a branch names before and after: when the starts given to git, leaving out
// the commits with a child, are the same objects in the same order, so is git's order. The tags
// check of the start still holds: the tags, the tips and the bottoms are the same, and so is which
// tips a branch names. False for any other change (the start is then read again).
bool same_starts(const RepositoryState& state, GraphOrderCache::History& h) {
  if (h.order.empty()) return false;
  const std::vector<std::string_view> old_lines = split_lines(h.refs);
  const std::vector<std::string_view> new_lines = split_lines(state.refs);
  const std::unordered_set<std::string_view> old_set(old_lines.begin(), old_lines.end());
  const std::unordered_set<std::string_view> new_set(new_lines.begin(), new_lines.end());
  if (old_set.size() != old_lines.size() || new_set.size() != new_lines.size()) return false;
  std::unordered_set<CommitDag::Id> with_child;
  for (const CommitDag::Id id : h.order) {
    for (const CommitDag::Id parent : h.dag.parents(id)) with_child.insert(parent);
  }
  auto has_child = [&](std::string_view object) {
    const auto id = h.dag.find(object);
    return id && with_child.contains(*id);
  };
  // The commits a branch names both before and after.
  std::unordered_set<std::string_view> branch_named;
  for (std::string_view line : old_lines) {
    if (!new_set.contains(line)) continue;
    for (const RefLine& ref : ref_lines(line)) {
      if (ref.name.starts_with("refs/heads/")) branch_named.insert(ref.object);
    }
  }
  auto leaves_starts = [&](std::string_view line) {
    const std::vector<RefLine> refs = ref_lines(line);
    if (refs.size() != 1) return false;
    const RefLine& ref = refs[0];
    if (!ref.name.starts_with("refs/heads/") && !ref.name.starts_with(kRemoteRefPrefix)) {
      return false;
    }
    return is_hex_hash(ref.object) && (has_child(ref.object) || branch_named.contains(ref.object));
  };
  bool changed = false;
  for (std::string_view line : old_lines) {
    if (new_set.contains(line)) continue;
    if (!leaves_starts(line)) return false;
    changed = true;
  }
  for (std::string_view line : new_lines) {
    if (old_set.contains(line)) continue;
    if (!leaves_starts(line)) return false;
    changed = true;
  }
  if (!changed) return false;
  // git's starts, each once at its first place, without the commits that have a child.
  auto tips_given = [&](std::string_view ref_state) {
    std::vector<std::string_view> given;
    std::unordered_set<std::string_view> seen;
    const std::vector<RefLine> refs = ref_lines(ref_state);
    for (std::string_view prefix : {"refs/heads/", "refs/tags/", "refs/remotes/"}) {
      for (const RefLine& ref : refs) {
        if (!ref.name.starts_with(prefix) || !seen.insert(ref.object).second) continue;
        if (!has_child(ref.object)) given.push_back(ref.object);
      }
    }
    return given;
  };
  if (tips_given(h.refs) != tips_given(state.refs)) return false;
  h.refs = state.refs;
  return true;
}

// Which wording git gives a relative date `diff` seconds old: each step of git's own rounding (seconds
// under 90, then minutes under 90, hours under 36, days under 14, weeks under 70 days, months under a
// year, years and months under five years, then years) as one number, so that two times with the
// same step are worded alike in any language. Dates ahead of now are worded alike too.
std::int64_t relative_date_step(std::int64_t diff) {
  constexpr std::int64_t kUnit = 1'000'000'000'000;
  if (diff < 0) return -1;
  if (diff < 90) return diff;
  const std::int64_t minutes = (diff + 30) / 60;
  if (minutes < 90) return 1 * kUnit + minutes;
  const std::int64_t hours = (minutes + 30) / 60;
  if (hours < 36) return 2 * kUnit + hours;
  const std::int64_t days = (hours + 12) / 24;
  if (days < 14) return 3 * kUnit + days;
  if (days < 70) return 4 * kUnit + (days + 3) / 7;
  if (days < 365) return 5 * kUnit + (days + 15) / 30;
  if (days < 1825) return 6 * kUnit + (days * 12 * 2 + 365) / (365 * 2);
  return 7 * kUnit + (days + 183) / 365;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The commits whose decorations can differ between two states of the refs and HEAD: the ones the
// changed ref lines name (a tag's commit too) and HEAD's commit before and after. None when a
// changed line's commit cannot be told (a tag not met yet, a tag of a tag) or a replace ref moved.
std::optional<std::unordered_set<std::string>> moved_commits(std::string_view old_refs,
                                                             std::string_view old_head,
                                                             const RepositoryState& state,
                                                             const GraphOrderCache::History& h) {
  std::unordered_set<std::string> moved;
  const std::vector<std::string_view> old_lines = split_lines(old_refs);
  const std::vector<std::string_view> new_lines = split_lines(state.refs);
  const std::unordered_set<std::string_view> old_set(old_lines.begin(), old_lines.end());
  const std::unordered_set<std::string_view> new_set(new_lines.begin(), new_lines.end());
  auto add = [&](std::string_view line) {
    for (const RefLine& ref : ref_lines(line)) {
      if (ref.name.starts_with(kReplaceRefPrefix)) return false;
      moved.emplace(ref.object);
      if (!ref.name.starts_with("refs/tags/")) continue;
      const auto id = h.dag.find(ref.object);
      if (id && h.dag.has_line(*id)) continue;
      const auto peeled = h.peeled.find(std::string(ref.object));
      if (peeled == h.peeled.end() || peeled->second.nested) return false;
      if (!peeled->second.commit.empty()) moved.insert(peeled->second.commit);
    }
    return true;
  };
  for (std::string_view line : old_lines) {
    if (!new_set.contains(line) && !add(line)) return std::nullopt;
  }
  for (std::string_view line : new_lines) {
    if (!old_set.contains(line) && !add(line)) return std::nullopt;
  }
  if (old_head != state.head) {
    for (std::string_view head : {old_head, std::string_view(state.head)}) {
      moved.emplace(head.substr(0, head.find('\n')));
    }
  }
  return moved;
}

// The configuration that changes what the log prints for a commit: which refs decorate it and how
// they are named, and the encoding of its text. Empty when none of it is set; none when git could
// not tell.
std::optional<std::string> fields_config(std::string_view repo_path) {
  const Args args = {"config", "--get-regexp",
                     "^(log\\.(decorate|excludedecoration|initialdecorationset)|"
                     "i18n\\.logoutputencoding)$"};
  auto out = run_git(repo_path, args);
  if (!out) return std::nullopt;
  if (out->success) return std::move(out->std_out);
  // git config answers 1 when no key matches.
  if (out->exit_code == 1 && out->std_out.empty()) return std::string();
  return std::nullopt;
}

// The log's options that have it decorate with only the refs that can name `commits` (and HEAD,
// the stash and the replace refs, which it decorates with too): git reads the object of every
// ref it decorates with, most of a short log's time among a thousand refs, and the decorations
// are the same. None (every ref) when the configuration chooses which refs decorate (an option
// given here would override it) or too many refs qualify.
std::optional<Args> decoration_filter(const std::optional<std::string>& config,
                                      const RepositoryState& state,
                                      const std::unordered_set<std::string_view>& commits,
                                      const GraphOrderCache::History& h) {
  if (!config || config->find("decoration") != std::string::npos) return std::nullopt;
  constexpr std::size_t kMostRefs = 200;
  Args filter = {"--decorate-refs=HEAD", "--decorate-refs=refs/stash",
                 "--decorate-refs=refs/replace/"};
  for (const RefLine& ref : ref_lines(state.refs)) {
    bool names = commits.contains(ref.object);
    if (!names && ref.name.starts_with("refs/tags/")) {
      const auto id = h.dag.find(ref.object);
      const auto peeled = h.peeled.find(std::string(ref.object));
      names = !(id && h.dag.has_line(*id)) && (peeled == h.peeled.end() || peeled->second.nested ||
                                               commits.contains(peeled->second.commit));
    }
    if (!names) continue;
    if (filter.size() >= kMostRefs) return std::nullopt;
    filter.push_back("--decorate-refs=" + std::string(ref.name));
  }
  return filter;
}

// The fields of the window's commits, from the kept ones where they still hold and from git for
// the others. None when git fails or answers other commits.
std::optional<std::vector<LogEntry>> window_fields(std::string_view repo_path,
                                                   const RepositoryState& state, std::size_t count,
                                                   GraphOrderCache::History& h) {
  // The parents and decorations git prints follow the shallow and graft files too (a boundary
  // commit shows none and is "grafted"), so their stamps are part of the state.
  std::optional<std::unordered_set<std::string>> moved;
  if (h.fields_stamps == state.stamps && h.fields.size() <= 100'000) {
    if (h.fields_refs == state.refs && h.fields_head == state.head) {
      moved.emplace();
    } else {
      moved = moved_commits(h.fields_refs, h.fields_head, state, h);
    }
  }
  // Fields dropped here are read again with this call's, so the pages after it need no read of
  // their own for them.
  bool dropped = false;
  if (!moved) {
    h.fields.clear();
  } else {
    for (const std::string& hash : *moved) dropped = h.fields.erase(hash) > 0 || dropped;
  }
  h.fields_refs = state.refs;
  h.fields_head = state.head;
  h.fields_stamps = state.stamps;
  const std::size_t taken = std::min(count, h.order.size());
  std::vector<LogEntry> entries(taken);
  std::vector<std::size_t> missing;
  const std::int64_t now = now_seconds();
  auto kept_fields = [&](std::size_t i) -> const GraphOrderCache::History::Fields* {
    const auto kept = h.fields.find(h.dag.hash(h.order[i]));
    if (kept == h.fields.end() ||
        relative_date_step(now - kept->second.author_time) != kept->second.date_step) {
      return nullptr;
    }
    return &kept->second;
  };
  for (std::size_t i = 0; i < taken; ++i) {
    if (const auto* kept = kept_fields(i)) {
      entries[i] = kept->entry;
    } else {
      missing.push_back(i);
    }
  }
  if (missing.empty() && !dropped) return entries;
  // Paging asks for 30 more at a time: the commits after the window are read with it (as many
  // again, at least 300), so the next pages need no git run of their own for their fields.
  const std::size_t ahead = std::min(h.order.size(), taken + std::max<std::size_t>(taken, 300));
  for (std::size_t i = taken; i < ahead; ++i) {
    if (kept_fields(i) == nullptr) missing.push_back(i);
  }
  if (missing.empty()) return entries;
  // git prints the fields of `missing` under `config` (its settings that change what the log
  // prints); they are kept, and the window's go into `entries`. False when git fails or answers
  // other commits.
  auto read_fields = [&](const std::optional<std::string>& config) {
    Args args = {"log", "--no-walk=unsorted", "--date=relative",
                 std::string(kGraphLineFormat) + "%x00%at", "--stdin"};
    std::string input;
    std::vector<std::string> asked_hashes;
    asked_hashes.reserve(missing.size());
    for (std::size_t i : missing) {
      asked_hashes.push_back(h.dag.hash(h.order[i]));
      input += asked_hashes.back() + "\n";
    }
    const std::unordered_set<std::string_view> asked_set(asked_hashes.begin(), asked_hashes.end());
    if (auto filter = decoration_filter(config, state, asked_set, h)) {
      args.insert(args.end() - 1, filter->begin(), filter->end());
    }
    const std::int64_t asked = now_seconds();
    auto out = run_git(repo_path, args, input);
    const std::int64_t answered = now_seconds();
    if (!out || !out->success) return false;
    std::size_t next = 0;
    for (auto line : split_lines(out->std_out)) {
      if (line.empty()) continue;
      const std::size_t last = line.rfind('\0');
      if (last == std::string_view::npos || next >= missing.size()) return false;
      auto entry = parse_log_line(line.substr(0, last));
      std::int64_t author_time = 0;
      const std::string_view at = line.substr(last + 1);
      const auto parsed = std::from_chars(at.data(), at.data() + at.size(), author_time);
      const CommitDag::Id id = h.order[missing[next]];
      if (!entry || parsed.ec != std::errc{} || entry->hash != h.dag.hash(id)) return false;
      // Kept only when git's wording cannot have changed while it ran.
      const std::int64_t step = relative_date_step(asked - author_time);
      if (step == relative_date_step(answered - author_time)) {
        h.fields[entry->hash] = GraphOrderCache::History::Fields{*entry, author_time, step};
      }
      if (missing[next] < taken) entries[missing[next]] = std::move(*entry);
      ++next;
    }
    return next == missing.size();
  };
  // The kept fields were printed under the configuration read with them: when it changed, every
  // one is read again. The configuration is read beside the log, which runs under the one read
  // last (the first time, none set: what most repositories have); when it turns out otherwise,
  // the log runs again under the one read now.
  std::optional<std::future<std::optional<std::string>>> config_read;
  try {
    config_read = std::async(std::launch::async,
                             [repo = std::string(repo_path)] { return fields_config(repo); });
  } catch (const std::system_error&) {
  }
  const std::optional<std::string> assumed = h.fields_config.value_or(std::string());
  const bool none_kept = h.fields.empty();
  const bool read_as_assumed = config_read && read_fields(assumed);
  const std::optional<std::string> config =
      config_read ? config_read->get() : fields_config(repo_path);
  if (read_as_assumed && config == assumed && (h.fields_config == config || none_kept)) {
    h.fields_config = config;
    return entries;
  }
  h.fields.clear();
  h.fields_config = config;
  missing.clear();
  for (std::size_t i = 0; i < ahead; ++i) missing.push_back(i);
  if (!read_fields(config)) return std::nullopt;
  return entries;
}

// The first `count` commits of the graph's order in `state` with their fields, from the kept
// history (renewed when the state moved on). None when the kept history cannot answer (the caller
// then walks as without one).
Expected<std::optional<std::vector<LogEntry>>> kept_window(std::string_view repo_path,
                                                           const RepositoryState& state,
                                                           std::size_t count,
                                                           GraphOrderCache::History& h) {
  std::lock_guard lock(h.mu);
  const bool same_basis = h.valid && h.basis == walk_basis(state.refs, *state.stamps);
  if (uses_commit_graph(*state.stamps, state.refs)) {
    const bool kept =
        same_basis && h.windowed &&
        (h.refs == state.refs || same_starts(state, h) || prepend_new_line(repo_path, state, h));
    if (!(kept && (h.whole || h.order.size() >= count))) {
      auto walked = walk_order_start(repo_path, state, count, h);
      if (!walked) return std::move(walked).take_error();
    }
  } else {
    WalkStarts starts = walk_starts(repo_path, state.refs, h);
    if (!(same_basis && !h.windowed && h.refs == state.refs) &&
        !(same_basis && h.derivable && derive_history(repo_path, state, starts, h))) {
      auto walked = walk_history(repo_path, state, starts, h);
      if (!walked) return std::move(walked).take_error();
    }
  }
  if (!h.valid) return std::optional<std::vector<LogEntry>>{};
  return window_fields(repo_path, state, count, h);
}

// Whether nothing has walked the kept history yet and no walk of it runs.
bool never_walked(GraphOrderCache::History& history) {
  std::unique_lock lock(history.mu, std::try_to_lock);
  return lock.owns_lock() && !history.valid;
}

// Hands the whole history's walk in `state` to `defer`. It waits for any walk that runs, and walks only
// when none has kept the history meanwhile; a failed walk keeps nothing, and the next call walks itself.
void defer_walk(std::string_view repo_path, const RepositoryState& state,
                const std::shared_ptr<GraphOrderCache::History>& history, const DeferTask& defer) {
  // With a commit-graph file git orders a window without reading the rest, and the next call reads
  // just that: the whole walk would be work nobody uses.
  if (!state.stamps || uses_commit_graph(*state.stamps, state.refs)) return;
  try {
    defer([repo = std::string(repo_path), state, history] {
      std::lock_guard walking(history->mu);
      if (history->valid) return;
      const WalkStarts starts = walk_starts(repo, state.refs, *history);
      (void)walk_history(repo, state, starts, *history);
    });
  } catch (const std::exception&) {
    // No thread for it: the next call walks.
  }
}

}  // namespace

Expected<CommitGraph> commit_graph_blocking(std::string_view repo_path, std::uint64_t limit,
                                            GraphOrderCache* orders, const DeferTask& defer) {
  const std::uint64_t asked = std::min(limit, kMaxGraphWindow) + 1;

  // With a kept history the state is read first, and the window is the start of its order in that
  // state; without one (or when the state cannot be read first) the state only gives the remote
  // tips, and is read beside the log. A history nothing has walked yet, when the walk can be
  // deferred, is answered from the log and walked after it.
  std::shared_ptr<GraphOrderCache::History> walk_after;
  std::optional<RepositoryState> read_first;
  std::optional<std::future<Expected<GitOutput>>> early_log;
  if (orders != nullptr) {
    auto history = orders->history(repo_path);
    const bool first = defer && never_walked(*history);
    // Only the whole walk is worth answering a first call from the log for: with a commit-graph
    // file the window's start is read at once, where the log would order every tag in as well.
    // Once git has named the walk files, while the refs are still being read: with a commit-graph
    // file to use, what the tags name is read (the walk needs it right after the state); without
    // one, the log starts.
    auto on_stamps = [&](std::string_view stamps) {
      if (uses_commit_graph(stamps, {})) {
        read_tags_ahead(repo_path, *history);
        return;
      }
      if (!first) return;
      try {
        early_log = std::async(std::launch::async, [repo = std::string(repo_path), limit] {
          return run_git(repo, graph_log_args(limit));
        });
      } catch (const std::system_error&) {
        // No thread for it: the log runs after the state.
      }
    };
    auto state = current_state(repo_path, *history, orders->recheck(), on_stamps);
    if (state && state->stamps && (!first || uses_commit_graph(*state->stamps, state->refs))) {
      auto entries = kept_window(repo_path, *state, static_cast<std::size_t>(asked), *history);
      if (!entries) return std::move(entries).take_error();
      if (*entries) {
        if ((*entries)->empty()) return CommitGraph{};
        return lay_out(std::move(**entries), limit, state->refs);
      }
    }
    if (first) {
      walk_after = std::move(history);
      if (state) read_first = std::move(*state);
    }
  }
  std::optional<std::future<Expected<RepositoryState>>> beside;
  if (!read_first) {
    try {
      const std::string repo(repo_path);
      beside = std::async(std::launch::async, [repo] { return read_repository_state(repo); });
    } catch (const std::system_error&) {
    }
  }

  auto log = early_log ? early_log->get() : run_git(repo_path, graph_log_args(limit));
  if (!log) return std::move(log).take_error();
  if (!log->success) {
    // A repository without commits is an empty graph, not a failure.
    if (is_empty_repository_error(log->std_err)) return CommitGraph{};
    return make_error(failure_text(*log));
  }

  std::vector<LogEntry> entries;
  for (auto line : split_lines(log->std_out)) {
    if (line.empty()) continue;
    auto entry = parse_log_line(line);
    if (entry) entries.push_back(std::move(*entry));
  }
  // Nothing in the window to mark: the remote tips cannot change the answer.
  if (limit == 0 || entries.empty()) return CommitGraph{{}, {}, 0, entries.size() > limit};

  auto state = read_first ? Expected<RepositoryState>(std::move(*read_first))
               : beside   ? beside->get()
                          : read_repository_state(repo_path);
  if (!state) return std::move(state).take_error();
  if (walk_after) {
    keep_unwatched(*state, *walk_after);
    defer_walk(repo_path, *state, walk_after, defer);
  }
  return lay_out(std::move(entries), limit, state->refs);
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
