#include "git/log_fields.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "git/runner.h"
#include "util/text.h"

namespace quarvel::kept_history {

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

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD, in UTF-8

// One line of fields as window_fields asks git for it, "<fields>\0<author time>", read (its date's
// wording not told yet): none when it is not in that shape.
std::optional<GraphOrderCache::History::Fields> read_fields_line(std::string_view line) {
  const std::size_t last = line.rfind('\0');
  if (last == std::string_view::npos) return std::nullopt;
  auto entry = parse_log_line(line.substr(0, last));
  std::int64_t author_time = 0;
  const std::string_view at = line.substr(last + 1);
  const auto parsed = std::from_chars(at.data(), at.data() + at.size(), author_time);
  if (!entry || parsed.ec != std::errc{} || parsed.ptr != at.data() + at.size()) {
    return std::nullopt;
  }
  return GraphOrderCache::History::Fields{std::move(*entry), author_time, 0};
}

// Which wording of the date git printed between `asked` and `answered` (into `fields`), and whether
// it would word it so all that while: only such fields are kept.
bool worded_alike(GraphOrderCache::History::Fields& fields, std::int64_t asked,
                  std::int64_t answered) {
  fields.date_step = relative_date_step(asked - fields.author_time);
  return fields.date_step == relative_date_step(answered - fields.author_time);
}

// The commits whose decorations can differ between two states of the refs and HEAD: the ones the
// changed ref lines name (a tag's commit too) and HEAD's commit before and after. None when a
// changed line's commit cannot be told (a tag not met yet, a tag of a tag) or a replace ref moved.
std::optional<std::unordered_set<std::string>> moved_commits(std::string_view old_refs,
                                                             std::string_view old_head,
                                                             const HistoryFiling& state,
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

// The log's options that have it decorate with only the refs that can name `commits` (and HEAD,
// the stash and the replace refs, which it decorates with too): git reads the object of every
// ref it decorates with, most of a short log's time among a thousand refs, and the decorations
// are the same. None (every ref) when the configuration chooses which refs decorate (an option
// given here would override it), too many refs qualify or one of them cannot be named to git: a
// name read with bytes that are no UTF-8 holds U+FFFD where git's has those bytes, and names no
// ref of git's.
std::optional<Args> decoration_filter(const HistoryFiling& state,
                                      const std::unordered_set<std::string_view>& commits,
                                      const GraphOrderCache::History& h) {
  if (chooses_decorations(state.settings)) return std::nullopt;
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
    if (ref.name.find(kReplacementCharacter) != std::string_view::npos) return std::nullopt;
    filter.push_back("--decorate-refs=" + std::string(ref.name));
  }
  return filter;
}

}  // namespace

std::optional<std::vector<LogEntry>> window_fields(std::string_view repo_path,
                                                   const HistoryFiling& state, std::size_t count,
                                                   GraphOrderCache::History& h) {
  // Kept fields hold while the repository, the parents git sees (the shallow and graft files and
  // the replace refs: a boundary commit shows none and is "grafted") and the settings that change
  // what the log prints are as they were filed under; a move of the refs or HEAD drops only the
  // commits it left or came to.
  std::optional<std::unordered_set<std::string>> moved;
  if (h.fields_filed && h.fields.size() <= 100'000) {
    const FilingChange change = compare_filing(*h.fields_filed, state);
    if (!change.repository && !change.parents && !change.printing) {
      if (!change.refs && !change.head) {
        moved.emplace();
      } else {
        moved = moved_commits(h.fields_filed->refs, h.fields_filed->head, state, h);
      }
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
  h.fields_filed = state;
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

  // git prints the fields of `missing`; the window's go into `entries`, and every one whose date
  // git would word the same a moment later is kept once the refs are known to be as filed.
  Args args = {"log",
               "--no-walk=unsorted",
               "--date=relative",
               "--no-show-signature",
               "--encoding=UTF-8",
               graph_line_format() + "%x00%at",
               "--stdin"};
  std::string input;
  std::vector<std::string> asked_hashes;
  asked_hashes.reserve(missing.size());
  for (std::size_t i : missing) {
    asked_hashes.push_back(h.dag.hash(h.order[i]));
    input += asked_hashes.back() + "\n";
  }
  const std::unordered_set<std::string_view> asked_set(asked_hashes.begin(), asked_hashes.end());
  if (auto filter = decoration_filter(state, asked_set, h)) {
    args.insert(args.end() - 1, filter->begin(), filter->end());
  }
  RefsWitness witness = watch_refs(state, h);
  const std::int64_t asked = now_seconds();
  auto out = run_git(repo_path, args, input);
  const std::int64_t answered = now_seconds();
  if (!out || !out->success) return std::nullopt;
  std::vector<GraphOrderCache::History::Fields> read;
  read.reserve(missing.size());
  std::size_t next = 0;
  for (auto line : split_lines(out->std_out)) {
    if (line.empty()) continue;
    if (next >= missing.size()) return std::nullopt;
    auto fields = read_fields_line(line);
    const CommitDag::Id id = h.order[missing[next]];
    if (!fields || fields->entry.hash != h.dag.hash(id)) return std::nullopt;
    if (missing[next] < taken) entries[missing[next]] = fields->entry;
    if (worded_alike(*fields, asked, answered)) read.push_back(std::move(*fields));
    ++next;
  }
  if (next != missing.size()) return std::nullopt;
  // The decorations are of the refs git read when it ran, which a ref moved meanwhile (if only for
  // a moment) makes others than the filing's: then nothing read is kept, and the next call reads
  // them again.
  if (refs_still_as_filed(repo_path, state, h, witness)) {
    for (auto& fields : read) {
      std::string hash = fields.entry.hash;
      h.fields[std::move(hash)] = std::move(fields);
    }
  }
  return entries;
}

std::string walk_with_fields_format() {
  return "--pretty=format:%ct%x00" +
         graph_line_format().substr(std::string_view("--pretty=format:").size()) + "%x00%at";
}

void read_walk_line(std::string_view line, WalkRead& read) {
  if (!read.sound || line.empty()) return;
  read.sound = false;  // until the line is read whole
  const std::size_t end = line.find('\0');
  if (end == std::string_view::npos) return;
  const std::optional<std::int64_t> time = parse_commit_time(line.substr(0, end));
  if (!time) return;
  auto fields = read_fields_line(line.substr(end + 1));
  if (!fields) return;
  if (!read.dag.add(*time, fields->entry.hash, std::span<const std::string>(fields->entry.parents),
                    &read.order)) {
    return;
  }
  std::string hash = fields->entry.hash;
  read.fields.insert_or_assign(std::move(hash), std::move(*fields));
  read.sound = true;
}

bool keep_walk_read(std::string_view repo_path, WalkRead walked, const HistoryFiling& state,
                    GraphOrderCache::History& h, RefsWitness& witness, std::int64_t asked,
                    std::int64_t answered) {
  if (!walked.sound) return false;
  h.dag = std::move(walked.dag);
  h.order = std::move(walked.order);
  for (auto read = walked.fields.begin(); read != walked.fields.end();) {
    read =
        worded_alike(read->second, asked, answered) ? std::next(read) : walked.fields.erase(read);
  }
  // Fields filed under another state are dropped as window_fields would drop them; these are of
  // this one.
  if (!h.fields_filed || h.fields.size() > 100'000) {
    h.fields.clear();
  } else {
    const FilingChange change = compare_filing(*h.fields_filed, state);
    if (change.repository || change.parents || change.printing || change.refs || change.head) {
      h.fields.clear();
    }
  }
  h.fields_filed = state;
  if (refs_still_as_filed(repo_path, state, h, witness)) {
    if (h.fields.empty()) {
      h.fields = std::move(walked.fields);  // a first read: what git printed is kept as it is
    } else {
      for (auto& [hash, fields] : walked.fields) h.fields.insert_or_assign(hash, std::move(fields));
    }
  }
  return true;
}

}  // namespace quarvel::kept_history
