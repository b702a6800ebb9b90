/*
 * Decides, for a call that draws the graph, how much of a repository's kept history still holds
 * and how much git must read again. A call gets its History from the cache, takes a filing through
 * current_filing, and passes it to kept_window, which reuses, extends, derives or walks the order
 * before the fields are filled in. A History has two locks: `state_mu` guards the last filing and
 * its watch, `mu` the walked order and fields. watch_refs and refs_still_as_filed bracket a git
 * run, to tell whether the refs moved under it.
 */
#include "git/log_history.h"

#include <algorithm>

#include "git/log_fields.h"
#include "git/log_walk.h"

namespace quarvel {

// Keeps the vector in order of use by moving the entry found to the back, so the front is the one
// dropped: with four kept, a fifth path evicts the one used longest ago. A caller still holding a
// dropped History keeps it alive through its shared_ptr, while the next call for that path starts
// an empty one.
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

// Sums atomics, so it never waits for a walk that holds a history's `mu`.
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

namespace kept_history {

namespace {

// Another repository is at the path: nothing read from the one before holds.
void forget_everything(GraphOrderCache::History& h) {
  // The caller holds `mu`. `state` and `watch` stay as they are, since `state_mu` guards them.
  h.valid = false;
  h.filed.reset();
  h.dag = CommitDag{};
  h.starts.clear();
  h.tips.clear();
  h.order.clear();
  h.windowed = false;
  h.whole = true;
  h.derivable = false;
  h.fields_filed.reset();
  h.fields.clear();
  h.peeled.clear();
  h.tags_read_ahead.reset();
  h.bytes = 0;
}

}  // namespace

Expected<HistoryFiling> current_filing(std::string_view repo_path, GraphOrderCache::History& h,
                                       std::chrono::milliseconds recheck,
                                       const OnRefsListed& on_refs) {
  std::lock_guard lock(h.state_mu);
  const auto now = std::chrono::steady_clock::now();
  // A recheck of zero never passes the age test, so git then reads the filing at every call.
  if (h.state && h.watch && now - h.state_read_at < recheck && !h.watch->changed() &&
      quiet_since(repo_path, *h.state)) {
    return *h.state;
  }
  h.watch.reset();
  // The watch must start before git reads, or a change between the two would go unseen. Its
  // folders come from the previous filing, so a first call gets no watch, the second reads again
  // under one, and the third is the earliest that can skip git.
  std::unique_ptr<TreeWatch> watch =
      h.state ? watch_filing_folders(h.state->folders, GraphOrderCache::kMaxWatchedFolders)
              : nullptr;
  ++h.state_reads;
  auto filing = read_filing(repo_path, on_refs);
  if (!filing || !filing->stamps) {
    h.state.reset();
    return filing;
  }
  // A watch on other folders than this read names could miss changes, so the filing is kept
  // without one.
  if (watch && h.state->folders != filing->folders) watch.reset();
  h.state = *filing;
  h.watch = std::move(watch);
  ++h.watch_number;
  h.state_read_at = now;
  return filing;
}

void keep_unwatched(const HistoryFiling& filing, GraphOrderCache::History& h) {
  std::lock_guard lock(h.state_mu);
  // A filing already under a watch is worth more than this one, which the next call could not
  // reuse without git.
  if (!filing.stamps || (h.state && h.watch)) return;
  h.state = filing;
}

void replace_kept_filing(const HistoryFiling& filing, GraphOrderCache::History& h) {
  std::lock_guard lock(h.state_mu);
  if (!filing.stamps || !h.state || h.state->repository != filing.repository) return;
  // Another call may have stored newer refs meanwhile; they must not be overwritten by a filing
  // made from older ones.
  if (refs_without(h.state->refs, filing.broken) != filing.refs) return;
  h.state = filing;
}

RefsWitness watch_refs(const HistoryFiling& filing, GraphOrderCache::History& h) {
  {
    std::lock_guard lock(h.state_mu);
    if (h.state && h.watch && h.state->refs == filing.refs && h.state->head == filing.head &&
        !h.watch->changed()) {
      return {h.watch_number, nullptr};
    }
  }
  return {std::nullopt, watch_filing_folders(filing.folders, GraphOrderCache::kMaxWatchedFolders)};
}

bool refs_still_as_filed(std::string_view repo_path, const HistoryFiling& filing,
                         GraphOrderCache::History& h, RefsWitness& witness) {
  if (witness.kept) {
    // Another call may have read a new filing meanwhile, under a watch started after git printed.
    std::lock_guard lock(h.state_mu);
    return h.watch && h.watch_number == *witness.kept && !h.watch->changed();
  }
  // A null `own` means the folders could not be watched, which leaves reading the filing again.
  if (witness.own) return !witness.own->changed();
  // A fresh read lists refs with missing objects again, so those in `broken` are taken out before
  // comparing.
  auto now = read_filing(repo_path);
  return now && now->repository == filing.repository && now->head == filing.head &&
         refs_without(now->refs, filing.broken) == filing.refs;
}

EarlyRun::Ran& EarlyRun::wait() {
  // A future gives its result once; `ran` holds it for later calls.
  if (!ran) ran = run.get();
  return *ran;
}

bool EarlyRun::stands_for(const HistoryFiling& filing) {
  return ran && filing.stamps && filing.broken.empty() && filing.folders == folders && watch &&
         !watch->changed();
}

// `state.stamps` must be set, as it is dereferenced unchecked.
Expected<std::optional<std::vector<LogEntry>>> kept_window(std::string_view repo_path,
                                                           const HistoryFiling& state,
                                                           std::size_t count,
                                                           GraphOrderCache::History& h,
                                                           EarlyRun* early) {
  std::lock_guard lock(h.mu);
  const FilingChange change = h.filed ? compare_filing(*h.filed, state) : FilingChange{};
  if (change.repository) forget_everything(h);
  const bool same_basis = h.valid && h.filed && !change.repository && !change.parents;
  if (uses_commit_graph(*state.stamps, state.refs)) {
    // The alternatives run from cheapest on, and prepend_new_line is tried only when neither the
    // refs nor the starts match.
    const bool kept = same_basis && h.windowed &&
                      (h.filed->refs == state.refs || same_starts(state, h) ||
                       prepend_new_line(repo_path, state, h));
    // A kept order of 200 commits serves a count of 200; 201 walks again, unless `whole` says
    // there are no more commits.
    if (!(kept && (h.whole || h.order.size() >= count))) {
      auto walked = walk_order_start(repo_path, state, count, kept, h, early);
      if (!walked) return std::move(walked).take_error();
    }
  } else {
    WalkStarts starts = walk_starts(repo_path, state.refs, h);
    // A windowed order lacks older commits, so it cannot stand in here. Equal refs reuse the order
    // as is, and moved refs try derive_history before a full walk.
    if (!(same_basis && !h.windowed && h.filed->refs == state.refs) &&
        !(same_basis && h.derivable && derive_history(repo_path, state, starts, h))) {
      auto walked = walk_history(repo_path, state, starts, h);
      if (!walked) return std::move(walked).take_error();
    }
  }
  if (!h.valid) return std::optional<std::vector<LogEntry>>{};
  // The order holds for the refs as they are now; what else the filing says goes with it.
  h.filed = state;
  return window_fields(repo_path, state, count, h);
}

// Does not wait: while another call holds `mu` the answer is false, whatever that call is doing.
bool never_walked(GraphOrderCache::History& history) {
  std::unique_lock lock(history.mu, std::try_to_lock);
  return lock.owns_lock() && !history.valid;
}

void defer_walk(std::string_view repo_path, const HistoryFiling& filing,
                const std::shared_ptr<GraphOrderCache::History>& history, const DeferTask& defer) {
  // With a commit-graph file git orders a window without reading the rest, and the next call reads
  // just that: the whole walk would be work nobody uses.
  if (!filing.stamps || uses_commit_graph(*filing.stamps, filing.refs)) return;
  try {
    // The task may outlive the caller, so it owns copies of the path and filing, and shares the
    // History.
    defer([repo = std::string(repo_path), filing, history] {
      std::lock_guard walking(history->mu);
      if (history->valid) return;
      const WalkStarts starts = walk_starts(repo, filing.refs, *history);
      (void)walk_history(repo, filing, starts, *history);
    });
  } catch (const std::exception&) {
    // No thread for it: the next call walks.
  }
}

}  // namespace kept_history

}  // namespace quarvel
