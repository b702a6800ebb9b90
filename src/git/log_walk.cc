#include "git/log_walk.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "git/commit_graph_file.h"
#include "git/log_fields.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel::kept_history {

// What each tag names: "<object> <refname> <type> <peeled object> <peeled type> <committer time>
namespace {

// <peeled committer time>" (the peeled ones empty unless the tag is a tag object, the times empty
// where no commit is named). Read only when a tag's object is not known yet.
const Args kTagTypeArgs = {"for-each-ref",
                           "--format=%(objectname) %(refname) %(objecttype) %(*objectname) "
                           "%(*objecttype) %(committerdate:unix) %(*committerdate:unix)",
                           "refs/tags"};

// A walk of the whole history is a read that holds no lock, and what it finds is kept: it may take
// longer than a command (a few million commits without a commit-graph file take tens of seconds),
// and the calls of the same repository wait for it rather than start their own.
constexpr std::uint64_t kHistoryWalkTimeoutSecs = 180;
constexpr std::size_t kHistoryWalkMaxBytes = std::size_t{1} << 30;  // 1 GiB
constexpr std::string_view kHistoryWalkTimeoutText =
    "quarvel: walking the history took longer than 180 seconds. a commit-graph file makes it "
    "fast: git commit-graph write --reachable";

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

// Whether a tag of `refs` names an object that is neither a known commit nor in `h.peeled`. The
// tags on commits that `generations` (when given) hold go into `h.peeled` first, with the commit
// and its date, which the files tell.
bool tags_unknown(const std::vector<RefLine>& refs, GraphOrderCache::History& h,
                  const CommitGenerations* generations) {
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
}

// What the tags name, into `h.peeled`: read from git when a tag's object is neither a known commit
// nor a tag object met before (tag objects never change what they name, so what a read made
// beside the state says holds whatever the refs were then). `generations`, when given, tell the
// tags on the commits they hold at once (the commit and its date): git is asked, or the read made
// beside the state waited for, only for the others.
void learn_tags(std::string_view repo_path, const std::vector<RefLine>& refs,
                GraphOrderCache::History& h, const CommitGenerations* generations = nullptr) {
  if (h.peeled.size() > 100'000) h.peeled.clear();
  auto unknown = [&] { return tags_unknown(refs, h, generations); };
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

}  // namespace

// On a repository's first call, has git read what its tags name beside the state (see
// History::tags_read_ahead), unless a walk runs or has been kept, or the commit-graph files tell
// every tag.
void read_tags_ahead(std::string_view repo_path, const std::vector<std::string>& folders,
                     std::string_view refs, GraphOrderCache::History& h) {
  std::unique_lock lock(h.mu, std::try_to_lock);
  if (!lock.owns_lock() || h.valid || !h.peeled.empty() || h.tags_read_ahead) return;
  // Tags of commits are most tags: where the commit-graph files hold them all, git has nothing to
  // read (and is not run beside the walk).
  const auto generations = folders.size() == kFilingFolders
                               ? CommitGenerations::open(std::filesystem::path(folders[2]))
                               : std::nullopt;
  if (!tags_unknown(ref_lines(refs), h, generations ? &*generations : nullptr)) return;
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
  for (const RefLine& ref : walk_start_refs(ref_state)) {
    starts.objects.emplace_back(ref.object);
    // Branches and HEAD name commits; one that names anything else is not found among the commits
    // read, and the history is walked by git instead.
    if (!ref.name.starts_with(kTagsPrefix)) {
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
  return starts;
}

namespace {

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
            (h.filed ? h.filed->refs.capacity() : 0);
}

}  // namespace

// Walks the whole history from `starts` with git, keeping every commit reached and git's order of
// them. The order computed in memory is checked against git's: only when they agree are later states
// ordered in memory.
Status walk_history(std::string_view repo_path, const HistoryFiling& state,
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
  h.filed = state;
  h.valid = true;
  remember_size(h);
  return Unit{};
}

// The order of the new state from the kept one: the commits not known yet are read on their own (all
// that the new starts reach and the kept ones do not), and the whole is ordered in memory. False
// when that cannot be done soundly; the kept history is then left unusable.
bool derive_history(std::string_view repo_path, const HistoryFiling& state,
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
  h.filed = state;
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

namespace {

// How many commits a walk with a commit-graph file reads for a window of `count`: 300 more, so that
// the next pages are slices of what it read; for a longer page of the same state (paging on), twice
// as many at least, so that paging far reads again only now and then.
std::size_t window_walk_size(std::size_t count, bool longer_page) {
  const std::size_t most = static_cast<std::size_t>(kMaxGraphWindow) + 1;
  if (count >= most / 2) return most;
  return std::min(most, longer_page ? std::max(2 * count, count + 300) : count + 300);
}

// The log that prints the first `size` commits of git's order with their fields
// (walk_with_fields_format), read as the graph's own log reads them: no signature checks among them,
// and the texts in UTF-8 whatever encoding the user's logs are printed in. The starts follow.
Args walk_with_fields_args(std::size_t size) {
  return {"log",
          "--topo-order",
          "--date=relative",
          "--no-show-signature",
          "--encoding=UTF-8",
          "--max-count=" + std::to_string(size),
          walk_with_fields_format()};
}

// What a walk of the start of the order printed (as read_order_start runs it), into `h.dag` and
// `h.order`: with `fields_under`, the fields printed along with the order (`walked`, read as git
// printed them) are kept under that filing as `witness` allows.
Status read_order_output(std::string_view repo_path, const Expected<GitOutput>& out,
                         GraphOrderCache::History& h, const HistoryFiling* fields_under,
                         RefsWitness* witness, std::int64_t asked, std::int64_t answered,
                         WalkRead walked = {}) {
  h.dag = CommitDag{};
  h.order.clear();
  if (!out) return make_error(out.error());
  if (!out->success) {
    if (out->exit_code == -1 && out->signal == 0 &&
        out->std_err == local_timeout_text(kHistoryWalkTimeoutSecs)) {
      return make_error(std::string(kHistoryWalkTimeoutText));
    }
    return make_error(failure_text(*out));
  }
  const bool read = fields_under ? keep_walk_read(repo_path, std::move(walked), *fields_under, h,
                                                  *witness, asked, answered)
                                 : h.dag.read_rev_list(out->std_out, &h.order);
  if (!read) {
    return make_error("quarvel: git's walk of the history could not be read");
  }
  return Unit{};
}

// Runs a walk with walk_with_fields_format, reading its lines while git prints them.
std::pair<Expected<GitOutput>, WalkRead> walk_reading_lines(std::string_view repo_path,
                                                            const Args& args,
                                                            std::optional<std::string_view> input) {
  WalkRead walked;
  auto out =
      run_git_bounded_by_line(repo_path, args, kHistoryWalkMaxBytes, input, kHistoryWalkTimeoutSecs,
                              [&walked](std::string_view line) { read_walk_line(line, walked); });
  return {std::move(out), std::move(walked)};
}

// The first `size` commits of git's order from `objects` (in the order given), into a new `h.dag`
// and `h.order`. With `fields_under`, git's log prints each commit's fields along with the order
// (kept under that filing), so that a window of the start needs no read of its own.
Status read_order_start(std::string_view repo_path, const std::vector<std::string_view>& objects,
                        std::size_t size, GraphOrderCache::History& h,
                        const HistoryFiling* fields_under = nullptr) {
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
  Args args = fields_under ? walk_with_fields_args(size)
                           : Args{"rev-list", "--topo-order", "--parents", "--timestamp",
                                  "--max-count=" + std::to_string(size)};
  args.emplace_back("--stdin");
  if (!fields_under) {
    auto out =
        run_git_bounded(repo_path, args, kHistoryWalkMaxBytes, input, kHistoryWalkTimeoutSecs);
    return read_order_output(repo_path, out, h, nullptr, nullptr, 0, 0);
  }
  RefsWitness witness = watch_refs(*fields_under, h);
  const std::int64_t asked = now_seconds();
  auto [out, walked] = walk_reading_lines(repo_path, args, input);
  const std::int64_t answered = now_seconds();
  return read_order_output(repo_path, out, h, fields_under, &witness, asked, answered,
                           std::move(walked));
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
bool tags_leave_order(std::string_view repo_path, const HistoryFiling& state,
                      const std::vector<RefLine>& refs, std::size_t size,
                      GraphOrderCache::History& h, const std::function<void()>& meanwhile) {
  // The tags on commits the start does not reach, with what they name.
  std::vector<std::pair<std::string_view, GraphOrderCache::History::Peeled*>> outside;
  std::int64_t newest = INT64_MIN;    // the newest commit among them
  std::vector<CommitDag::Id> inside;  // the commits of the start that tags name
  const auto generations = state.folders.size() == kFilingFolders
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

}  // namespace

namespace {

// Whether git's --branches --remotes HEAD under `state` give the walk the starts `branches` names,
// each taken once at its first place: HEAD adds nothing on a branch or a remote-tracking branch, and
// a detached one is listed last among the starts too; a HEAD on a tag would add a start.
bool log_takes(const HistoryFiling& state, const std::vector<std::string_view>& branches) {
  std::vector<std::string_view> taken;
  const std::vector<RefLine> refs = ref_lines(state.refs);
  for (std::string_view prefix : {kHeadsPrefix, kRemoteRefPrefix}) {
    for (const RefLine& ref : refs) {
      if (ref.name.starts_with(prefix)) taken.push_back(ref.object);
    }
  }
  taken.push_back(std::string_view(state.head).substr(0, state.head.find('\n')));
  auto once_each = [](const std::vector<std::string_view>& objects) {
    std::vector<std::string_view> once;
    std::unordered_set<std::string_view> seen;
    for (std::string_view object : objects) {
      if (seen.insert(object).second) once.push_back(object);
    }
    return once;
  };
  return once_each(taken) == once_each(branches);
}

}  // namespace

std::optional<EarlyRun> start_early_run(std::string_view repo_path, std::size_t count,
                                        const Args& log_of_window) {
  auto folders = folders_on_disk(repo_path);
  if (!folders) return std::nullopt;
  EarlyRun early;
  // Started before git runs: whatever moves from here on, while git reads, is seen.
  early.watch = watch_filing_folders(*folders, GraphOrderCache::kMaxWatchedFolders);
  if (!early.watch) return std::nullopt;
  early.walk = uses_commit_graph(walk_file_stamps_in(*folders), {});
  early.folders = std::move(*folders);
  early.size = count;
  Args args = log_of_window;
  if (early.walk) {
    args = walk_with_fields_args(count);
    args.insert(args.begin() + 1, {"--branches", "--remotes", "HEAD"});
  }
  try {
    // Each run as it would be made after the filing: the walk as read_order_start runs it, the
    // log as a query.
    early.run =
        std::async(std::launch::async, [repo = std::string(repo_path), args, walk = early.walk] {
          EarlyRun::Ran ran;
          ran.asked = now_seconds();
          if (walk) {
            std::tie(ran.out, ran.read) = walk_reading_lines(repo, args, std::nullopt);
          } else {
            ran.out = run_git(repo, args);
          }
          ran.answered = now_seconds();
          return ran;
        });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return early;
}

// With a commit-graph file: the start of git's order for a window of `count`, read from the
// branches and remote-tracking branches alone when the tags cannot change it, else from every ref
// as the log does.
Status walk_order_start(std::string_view repo_path, const HistoryFiling& state, std::size_t count,
                        bool longer_page, GraphOrderCache::History& h, EarlyRun* early) {
  h.valid = false;
  h.derivable = false;
  h.starts.clear();
  h.tips.clear();
  h.bytes = 0;
  const std::vector<RefLine> refs = ref_lines(state.refs);
  std::vector<std::string_view> branches, every;
  for (const RefLine& ref : walk_start_refs(state.refs)) {
    every.push_back(ref.object);
    if (!ref.name.starts_with(kTagsPrefix)) branches.push_back(ref.object);
  }
  std::size_t size = window_walk_size(count, longer_page);
  // The walk of the branches' start made while the filing was read, when git took the same starts
  // from the same refs. Its fields are kept as the watch started before it allows.
  bool branches_read = false;
  if (early && early->walk && early->run.valid() && !branches.empty()) {
    EarlyRun::Ran& ran = early->wait();
    if (early->stands_for(state) && ran.out && ran.out->success && log_takes(state, branches)) {
      RefsWitness witness{std::nullopt, std::move(early->watch)};
      branches_read = read_order_output(repo_path, ran.out, h, &state, &witness, ran.asked,
                                        ran.answered, std::move(ran.read))
                          .has_value();
      if (branches_read) size = early->size;
    }
  }
  bool read = branches_read && branches.size() == every.size();
  if (!branches.empty() && branches.size() < every.size()) {
    if (!branches_read) {
      auto walked = read_order_start(repo_path, branches, size, h, &state);
      if (!walked) return walked;
    }
    // While git answers for the tags, the fields of the window this start gives are read (and
    // kept), which is the answer whenever the tags leave the start as it is.
    read = tags_leave_order(repo_path, state, refs, size, h,
                            [&] { (void)window_fields(repo_path, state, count, h); });
  }
  if (!read && !every.empty()) {
    auto walked = read_order_start(repo_path, every, size, h, &state);
    if (!walked) return walked;
  }
  if (every.empty()) {
    h.dag = CommitDag{};
    h.order.clear();
  }
  h.windowed = true;
  h.whole = h.order.size() < size;
  h.filed = state;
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
bool prepend_new_line(std::string_view repo_path, const HistoryFiling& state,
                      GraphOrderCache::History& h) {
  if (h.order.empty()) return false;
  const std::vector<std::string_view> old_lines = split_lines(h.filed->refs);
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
  if (!name.starts_with(kHeadsPrefix) && !name.starts_with(kRemoteRefPrefix) && name != kHeadName) {
    return false;
  }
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
  h.filed = state;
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
bool same_starts(const HistoryFiling& state, GraphOrderCache::History& h) {
  if (h.order.empty()) return false;
  const std::vector<std::string_view> old_lines = split_lines(h.filed->refs);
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
    if (!ref.name.starts_with(kHeadsPrefix) && !ref.name.starts_with(kRemoteRefPrefix) &&
        ref.name != kHeadName) {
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
    for (const RefLine& ref : walk_start_refs(ref_state)) {
      if (!seen.insert(ref.object).second) continue;
      if (!has_child(ref.object)) given.push_back(ref.object);
    }
    return given;
  };
  if (tips_given(h.filed->refs) != tips_given(state.refs)) return false;
  h.filed = state;
  return true;
}

}  // namespace quarvel::kept_history
