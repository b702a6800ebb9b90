#include "undo_history/undo_check.h"

#include <utility>

#include "git/commands/branches.h"
#include "git/commands/commit_ids.h"
#include "git/commands/history_steps.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"
#include "git/commands/stashes.h"
#include "git/commands/worktree_guard.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {

namespace {

std::string short7(std::string_view hash) { return std::string(first_chars(hash, 7)); }

// What the stale text says of an action whose commits left the branch.
std::string gone_text(UndoKind kind, const std::string& branch) {
  switch (kind) {
    case UndoKind::pull:
      return "the pulled commits are no longer on " + branch + ", so there's nothing to undo.";
    case UndoKind::push:
      return "the pushed commits are no longer on " + branch + ", so there's nothing to undo.";
    case UndoKind::commit:
      return "that commit is no longer on " + branch + ", so there's nothing to undo.";
    case UndoKind::revert:
      return "the revert is no longer on " + branch + ", so there's nothing to undo.";
    case UndoKind::reset:
    // (The other kinds are not checked against the branch's commits.)
    case UndoKind::stash:
    case UndoKind::switch_branch:
    case UndoKind::create_branch:
      return branch +
             " no longer holds the commit the reset moved it to, so there's nothing to undo.";
  }
  return std::string();
}

std::string other_branch_text(const std::string& owner, const std::string& current) {
  const std::string now = current.empty() ? std::string("no branch is checked out now")
                                          : current + " is checked out now";
  return "this undo belongs to " + owner + ", and " + now + ". switch back to " + owner +
         " first, then undo.";
}

// A remote-tracking branch as people name it: origin/main.
std::string detached_text(const std::string& left, const std::string& current) {
  return "this undo belongs to a detached HEAD at " + short7(left) + ", and " + current +
         " is checked out now. check out " + short7(left) + " first, then undo.";
}

std::string ambiguous_text(const std::string& hash, const char* what) {
  return hash + ", " + what +
         ", is a short hash that now stands for more than one commit here, "
         "so the undo can't tell which one it means.";
}

struct Repo {
  std::string_view path;

  // The commit count of a range, as `rev-list --count` answers it. Error: git's text.
  Expected<std::uint32_t> count(const Args& range) const {
    Args args = {"rev-list", "--count"};
    args.insert(args.end(), range.begin(), range.end());
    auto counted = must_succeed(run_git(path, args));
    if (!counted) return std::move(counted).take_error();
    return parse_count(trim(counted->std_out));
  }

  // The branch `name` became when it was renamed (`git branch -m`), and still exists as: git moves
  // a branch's reflog with it and notes the rename there. A chain of renames is followed. None when
  // no branch's reflog tells of one.
  Expected<std::optional<std::string>> renamed_to(const std::string& name) const {
    std::string from = name;
    for (int hop = 0; hop < 8; ++hop) {
      // Sample line: Branch: renamed refs/heads/main to refs/heads/trunk
      const std::string said = "Branch: renamed refs/heads/" + from + " to refs/heads/";
      auto run =
          must_succeed(run_git(path, {"log", "-g", "-F", "--encoding=UTF-8",
                                      "--grep-reflog=" + said, "--format=%gs", "--branches"}));
      if (!run) return std::move(run).take_error();
      std::string to;
      for (auto line : split_lines(run->std_out)) {
        if (line.starts_with(said) && line.size() > said.size()) {
          to = std::string(line.substr(said.size()));
          break;
        }
      }
      if (to.empty() || to == from) break;
      auto tip = commit_of("refs/heads/" + to);
      if (!tip) return std::move(tip).take_error();
      if (!tip->empty()) return std::optional<std::string>(to);
      from = to;
    }
    return std::optional<std::string>();
  }

  // git answers 0 for yes and a silent 1 for no. Any other answer is a failure, and so is a 1 with
  // an error: git says "no" too when it could not read a commit on the way.
  Expected<bool> is_ancestor(const std::string& older, const std::string& newer) const {
    auto run = run_git(path, {"merge-base", "--is-ancestor", older, newer});
    if (!run) return std::move(run).take_error();
    if (run->success) return true;
    if (run->exit_code == 1 && trim(run->std_err).empty()) return false;
    return make_error(failure_text(*run));
  }

  // The full hash a revision names, or the empty text.
  Expected<std::string> commit_of(const std::string& revision) const {
    auto run = run_git(
        path, {"rev-parse", "--verify", "--quiet", "--end-of-options", revision + "^{commit}"});
    if (!run) return std::move(run).take_error();
    return run->success ? std::string(trim(run->std_out)) : std::string();
  }

  // The commits reachable from tip and from none of `not_from`, newest first: the first
  // kUndoListedCommits of them and their number.
  Expected<std::pair<std::vector<UndoCommit>, std::uint32_t>> commits_between(
      const std::string& tip, const std::vector<std::string>& not_from) const {
    Args count = {"rev-list", "--count", tip, "--not"};
    count.insert(count.end(), not_from.begin(), not_from.end());
    auto counted = must_succeed(run_git(path, count));
    if (!counted) return std::move(counted).take_error();
    const std::uint32_t n = parse_count(trim(counted->std_out));
    std::vector<UndoCommit> listed;
    if (n > 0) {
      // Sample record (NUL-ended): 1f2e3d4c... merge branch 'feature'
      // log.showSignature would put a signed commit's check at the start of its record, and
      // i18n.logOutputEncoding the subject in another encoding.
      Args log = {"log",
                  "-z",
                  "--no-show-signature",
                  "--encoding=UTF-8",
                  "--format=%H %s",
                  "--max-count=" + std::to_string(kUndoListedCommits),
                  tip,
                  "--not"};
      log.insert(log.end(), not_from.begin(), not_from.end());
      auto shown = must_succeed(run_git(path, log));
      if (!shown) return std::move(shown).take_error();
      for (std::string_view rest = shown->std_out; !rest.empty();) {
        const std::size_t end = rest.find('\0');
        const std::string_view record = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t space = record.find(' ');
        if (space == std::string_view::npos) continue;
        listed.push_back({std::string(record.substr(0, space)),
                          std::string(first_chars(record.substr(space + 1), kUndoSubjectBound))});
      }
    }
    return std::pair{std::move(listed), n};
  }
};

struct StashLine {
  std::string ref;
  std::string commit;
  std::string subject;
};

Expected<std::vector<StashLine>> stash_lines(std::string_view repo_path) {
  auto run = must_succeed(
      run_git(repo_path, {"stash", "list", "--encoding=UTF-8", "--format=%gd%x00%H%x00%gs"}));
  if (!run) return std::move(run).take_error();
  std::vector<StashLine> lines;
  for (auto line : split_lines(run->std_out)) {
    const std::size_t a = line.find('\0');
    const std::size_t b = a == std::string_view::npos ? a : line.find('\0', a + 1);
    if (b == std::string_view::npos) continue;
    lines.push_back({std::string(line.substr(0, a)), std::string(line.substr(a + 1, b - a - 1)),
                     std::string(first_chars(line.substr(b + 1), kUndoSubjectBound))});
  }
  return lines;
}

const char* status_name(UndoStatus status) {
  switch (status) {
    case UndoStatus::ready: return "ready";
    case UndoStatus::changed: return "changed";
    case UndoStatus::blocked: return "blocked";
    case UndoStatus::stale: return "stale";
  }
  return "stale";
}

UndoCheck refused(UndoStatus status, std::string reason) {
  UndoCheck check;
  check.status = status;
  check.reason = std::move(reason);
  return check;
}

// Blocked, with the files named, while the undo would write over files on disk that git does not
// track: those untracked_in_the_way finds from `from` to `to`; none otherwise. Error: the runner's
// or git's text.
Expected<std::optional<UndoCheck>> untracked_obstacle(const Repo& repo, const std::string& from,
                                                      const std::string& to) {
  auto paths = untracked_in_the_way(repo.path, from, to);
  if (!paths) return std::move(paths).take_error();
  if (paths->empty()) return std::optional<UndoCheck>();
  return std::optional<UndoCheck>(refused(UndoStatus::blocked, untracked_in_the_way_text(*paths)));
}

// A commit an entry recorded (its full hash), or the entry's answer when it can't be had.
struct Recorded {
  std::string hash;
  std::optional<UndoCheck> answer;
};

Recorded found_commit(std::string hash) { return Recorded{std::move(hash), std::nullopt}; }
Recorded no_commit(UndoStatus status, std::string reason) {
  return Recorded{std::string(), refused(status, std::move(reason))};
}

// A commit the entry recorded as what its action left, looked up among the objects only (a ref
// named like it never wins): its full hash; stale when the commit is gone (pruned after an amend),
// blocked when a short hash now stands for several.
Expected<Recorded> recorded_commit(const Repo& repo, const std::string& hash) {
  auto commits = commits_named_by(repo.path, hash);
  if (!commits) return std::move(commits).take_error();
  if (commits->size() == 1) return found_commit(std::move(commits->front()));
  if (commits->empty()) {
    return no_commit(UndoStatus::stale, "the commit this action left (" + short7(hash) +
                                            ") isn't in this repository any more, so there's "
                                            "nothing to undo.");
  }
  return no_commit(UndoStatus::blocked, ambiguous_text(hash, "the commit this action left"));
}

// The commit the undo goes back to, looked up among the objects only. A short hash that now stands
// for several commits is settled by the commit the action left: the one candidate related to it
// (its ancestor: the parent of a commit, HEAD before a pull, a push or a revert; for a reset, which
// may have moved either way, either side). Unsettled, the entry is blocked.
Expected<Recorded> undo_target(const Repo& repo, const StoredUndoAction& a,
                               const std::string& left) {
  if (!looks_like_hash(a.target)) return found_commit(a.target);
  auto commits = commits_named_by(repo.path, a.target);
  if (!commits) return std::move(commits).take_error();
  if (commits->size() == 1) return found_commit(std::move(commits->front()));
  if (commits->empty()) {
    return no_commit(UndoStatus::stale, "the commit this undo goes back to (" + a.target +
                                            ") isn't in this repository any more.");
  }
  std::vector<std::string> related;
  for (const auto& candidate : left.empty() ? std::vector<std::string>() : *commits) {
    auto older = repo.is_ancestor(candidate, left);
    if (!older) return std::move(older).take_error();
    bool near = *older;
    if (!near && a.kind == UndoKind::reset) {
      auto newer = repo.is_ancestor(left, candidate);
      if (!newer) return std::move(newer).take_error();
      near = *newer;
    }
    if (near) related.push_back(candidate);
  }
  if (related.size() == 1) return found_commit(std::move(related.front()));
  return no_commit(UndoStatus::blocked,
                   ambiguous_text(a.target, "the commit this undo goes back to"));
}

// The remote side of a push's undo: the remote-tracking branch the push went to must still hold
// the pushed commits, the branch must still follow it, and the branch must hold all it has (or
// the push of the revert would be refused). Fills in where the revert goes, what the
// remote-tracking branch holds and the revert an earlier undo made; answers the refusal otherwise.
Expected<std::optional<UndoCheck>> check_push_remote(const Repo& repo, const StoredUndoAction& a,
                                                     const std::string& pushed,
                                                     const HeadState& now, UndoCheck& check) {
  using Refusal = std::optional<UndoCheck>;
  const std::string& branch = check.branch;
  if (branch.empty()) {
    return Refusal(refused(UndoStatus::blocked,
                           "no branch is checked out now, so this undo can't tell where the push "
                           "went. switch back to the branch you pushed first, then undo."));
  }
  auto upstream = branch_upstream(repo.path, branch);
  if (!upstream) return std::move(upstream).take_error();
  if (!*upstream) {
    return Refusal(refused(UndoStatus::blocked,
                           branch + " has no upstream now, so this undo can't tell where to push "
                                    "the revert. set its upstream again first, then undo."));
  }
  if (a.pushed_to) {
    // Where a push of the branch goes now (its upstream, or the remote it pushes to).
    auto pushes_to = branch_push_destination(repo.path, branch);
    if (!pushes_to) return std::move(pushes_to).take_error();
    const BranchUpstream& now_to = *pushes_to ? **pushes_to : **upstream;
    if (now_to != *a.pushed_to) {
      const std::string went = tracking_branch_name(*a.pushed_to);
      return Refusal(refused(UndoStatus::blocked,
                             branch + " now follows " + tracking_branch_name(now_to) +
                                 ", but this push went to " + went + ". set its upstream back to " +
                                 went + " first, then undo."));
    }
  }
  const BranchUpstream destination = a.pushed_to ? *a.pushed_to : **upstream;
  const std::string shown = tracking_branch_name(destination);
  auto tip = repo.commit_of(destination.tracking_ref);
  if (!tip) return std::move(tip).take_error();
  if (tip->empty()) {
    return Refusal(refused(UndoStatus::stale,
                           shown + " no longer exists, so there's nothing on the remote to undo."));
  }
  // Replaced on the remote (someone force-pushed over them, and a fetch brought that in):
  // publishing a revert on top of them would publish them again.
  auto holds = repo.is_ancestor(pushed, *tip);
  if (!holds) return std::move(holds).take_error();
  if (!*holds && !a.pushed_to) {
    // Recorded before the push kept where it went: the upstream may be another one now.
    const std::string text = shown + " doesn't hold the commits you pushed. if they went to " +
                             "another branch, set " + branch + "'s upstream back to it first, " +
                             "then undo.";
    return Refusal(refused(UndoStatus::blocked, text));
  }
  if (!*holds) {
    return Refusal(refused(UndoStatus::stale, shown + " no longer holds the commits you pushed, so "
                                                      "there's nothing on the remote to undo."));
  }
  if (!a.reverted.empty()) {
    // The revert an earlier undo made counts while it is still on the branch above the pushed
    // commits; taken off since, the undo starts again.
    auto named = commits_named_by(repo.path, a.reverted);
    if (!named) return std::move(named).take_error();
    if (named->size() == 1) {
      const std::string& found = named->front();
      auto above = repo.is_ancestor(pushed, found);
      if (!above) return std::move(above).take_error();
      auto kept = *above ? repo.is_ancestor(found, now.commit) : Expected<bool>(false);
      if (!kept) return std::move(kept).take_error();
      if (*kept) {
        auto published = repo.is_ancestor(found, *tip);
        if (!published) return std::move(published).take_error();
        if (*published) {
          return Refusal(refused(UndoStatus::stale, "the revert is already on " + shown +
                                                        ", so there's nothing left to undo."));
        }
        check.reverted = found;
      }
    }
  }
  auto behind = repo.is_ancestor(*tip, now.commit);
  if (!behind) return std::move(behind).take_error();
  if (!*behind) {
    auto ahead = repo.count({*tip, "--not", now.commit});
    if (!ahead) return std::move(ahead).take_error();
    const std::uint32_t n = *ahead;
    return Refusal(
        refused(UndoStatus::blocked, shown + " has " + std::to_string(n) + " commit" +
                                         (n == 1 ? "" : "s") + " that " + branch +
                                         " doesn't have yet, so the push of the revert "
                                         "would be refused. pull them in first, then undo."));
  }
  check.push_to = destination;
  check.remote_tip = std::move(tip).value();
  return Refusal();
}

// The kinds that move the branch back to a commit: pull, push, commit, revert, reset.
Expected<UndoCheck> check_history_undo(const Repo& repo, const StoredUndoAction& a,
                                       const HeadState& now) {
  // The commit that stands for the action: what it left HEAD at, or for an entry without it the
  // upstream's tip (a push) or nothing.
  std::string left;
  if (!a.head.empty()) {
    auto found = recorded_commit(repo, a.head);
    if (!found) return std::move(found).take_error();
    if (found->answer) return std::move(*found->answer);
    left = std::move(found->hash);
  }
  auto target = undo_target(repo, a, left);
  if (!target) return std::move(target).take_error();
  if (target->answer) return std::move(*target->answer);
  UndoCheck check;
  check.recorded = a.recorded();
  check.target = std::move(target->hash);
  if (check.recorded) {
    std::string owner = *a.branch;
    std::string tip;
    if (owner.empty()) {
      tip = now.branch.empty() ? now.commit : std::string();
    } else {
      auto found = repo.commit_of("refs/heads/" + owner);
      if (!found) return std::move(found).take_error();
      tip = std::move(found).value();
      if (tip.empty()) {
        // Renamed since (git branch -m): the undo follows the branch under its new name.
        auto renamed = repo.renamed_to(owner);
        if (!renamed) return std::move(renamed).take_error();
        if (!*renamed)
          return refused(UndoStatus::stale,
                         owner + " no longer exists, so there's nothing to undo.");
        owner = std::move(**renamed);
        auto again = repo.commit_of("refs/heads/" + owner);
        if (!again) return std::move(again).take_error();
        tip = std::move(again).value();
      }
    }
    check.branch = owner;
    const std::string shown = owner.empty() ? std::string("HEAD") : owner;
    if (tip.empty()) return refused(UndoStatus::blocked, detached_text(left, now.branch));
    auto stands = repo.is_ancestor(left, tip);
    if (!stands) return std::move(stands).take_error();
    if (!*stands) return refused(UndoStatus::stale, gone_text(a.kind, shown));
    if (tip == check.target && a.kind != UndoKind::push) {
      return refused(UndoStatus::stale, shown + " is already back at " + short7(check.target) +
                                            ", so there's nothing to undo.");
    }
    if (now.branch != owner)
      return refused(UndoStatus::blocked, other_branch_text(shown, now.branch));
  } else {
    check.branch = now.branch;
    const std::string shown = now.branch.empty() ? std::string("HEAD") : now.branch;
    if (now.commit.empty()) return refused(UndoStatus::stale, "there's no commit to undo here.");
    if (now.commit == check.target && a.kind != UndoKind::push) {
      return refused(UndoStatus::stale, shown + " is already at " + short7(check.target) +
                                            ", so there's nothing to undo.");
    }
    if (a.kind == UndoKind::push) {
      auto upstream = repo.commit_of("@{upstream}");
      if (!upstream) return std::move(upstream).take_error();
      left = std::move(upstream).value();
      if (left.empty()) {
        return refused(UndoStatus::blocked,
                       shown + " has no upstream now, so this undo can't tell what was pushed.");
      }
    }
    // A reset's undo moves the branch forward again; every other kind goes back to an ancestor.
    // (A push's pushed commits are asked of the remote-tracking branch below.)
    if (a.kind != UndoKind::reset && a.kind != UndoKind::push) {
      auto inside = repo.is_ancestor(check.target, left.empty() ? now.commit : left);
      if (!inside) return std::move(inside).take_error();
      auto on_branch = left.empty() ? Expected<bool>(true) : repo.is_ancestor(left, now.commit);
      if (!on_branch) return std::move(on_branch).take_error();
      if (!*inside || !*on_branch) {
        return refused(UndoStatus::blocked,
                       short7(check.target) + " isn't in " + shown +
                           "'s history, so this undo can't tell what it would take.");
      }
    }
  }

  if (a.kind == UndoKind::push) {
    auto remote = check_push_remote(repo, a, left, now, check);
    if (!remote) return std::move(remote).take_error();
    if (*remote) return std::move(**remote);
    if (check.reverted.empty()) {
      auto inside = repo.is_ancestor(check.target, left);
      if (!inside) return std::move(inside).take_error();
      if (!*inside) {
        return refused(UndoStatus::blocked, short7(check.target) +
                                                " isn't in the history of what was pushed, so this "
                                                "undo can't tell what it would take.");
      }
    }
  }

  // What else the undo takes: commits that will leave the branch beyond the action's own, or for
  // a push the commits on top of the pushed ones (and of a revert already made) that the remote
  // doesn't have.
  std::vector<std::string> not_from;
  if (a.kind == UndoKind::push) {
    not_from = {check.reverted.empty() ? left : check.reverted, check.remote_tip};
  } else {
    not_from = {check.target};
    if (!left.empty()) not_from.push_back(left);
  }
  auto extra = repo.commits_between(now.commit, not_from);
  if (!extra) return std::move(extra).take_error();
  check.commits = std::move(extra->first);
  check.commit_count = extra->second;
  const std::string back_to = check.target;
  if (a.kind == UndoKind::push) check.target = back_to + ".." + left;
  check.status = check.commit_count > 0 ? UndoStatus::changed : UndoStatus::ready;
  if (a.kind == UndoKind::push && !check.reverted.empty() && check.commit_count > 0) {
    const std::uint32_t n = check.commit_count;
    return refused(UndoStatus::blocked,
                   "the revert " + short7(check.reverted) + " is already on " + check.branch +
                       ", under " + std::to_string(n) + " commit" + (n == 1 ? "" : "s") +
                       " of yours that aren't pushed yet. push when you're ready: that publishes "
                       "the revert with them.");
  }

  if (a.kind == UndoKind::push && check.reverted.empty()) {
    // The revert follows the line the user pushed from, a merge on it reverted against its first
    // parent. A merge that brought in what the remote had before the push leaves that line: the
    // revert would take the remote's own commits back too.
    auto plan = plan_revert(repo.path, back_to, left);
    if (!plan) return std::move(plan).take_error();
    if (!plan->refusal.empty()) {
      return refused(UndoStatus::blocked,
                     "the pushed commits hold a merge that brought in commits " +
                         tracking_branch_name(*check.push_to) +
                         " already had, so reverting them would take those back too. revert "
                         "the commits you made by hand instead.");
    }
    check.merges = plan->merges;
  }
  if (!now.branch.empty() &&
      (a.kind == UndoKind::commit || a.kind == UndoKind::revert || a.kind == UndoKind::reset)) {
    // Taking commits the upstream has off the branch diverges it from the shared history.
    auto upstream = branch_upstream(repo.path, now.branch);
    if (!upstream) return std::move(upstream).take_error();
    if (*upstream) {
      const std::string taken = back_to + ".." + now.commit;
      auto total = repo.count({taken});
      if (!total) return std::move(total).take_error();
      auto pushed = already_pushed_count(repo.path, taken, *total);
      if (!pushed) return std::move(pushed).take_error();
      check.already_pushed_count = *pushed;
    }
  }

  if (a.undone_by_hard_reset()) {
    auto obstacle = hard_reset_obstacle(repo.path, back_to);
    if (!obstacle) return std::move(obstacle).take_error();
    if (*obstacle) return refused(UndoStatus::blocked, std::move(**obstacle));
  }
  if (a.kind == UndoKind::push && check.reverted.empty()) {
    // The revert writes back what the pushed commits removed.
    auto obstacle = untracked_obstacle(repo, left, back_to);
    if (!obstacle) return std::move(obstacle).take_error();
    if (*obstacle) return std::move(**obstacle);
  }
  return check;
}

Expected<UndoCheck> check_stash_undo(const Repo& repo, const StoredUndoAction& a) {
  auto lines = stash_lines(repo.path);
  if (!lines) return std::move(lines).take_error();
  UndoCheck check;
  check.recorded = a.recorded();
  const StashLine* found = nullptr;
  if (check.recorded) {
    for (const auto& line : *lines) {
      if (to_lower_ascii(line.commit) == to_lower_ascii(a.stash_commit)) found = &line;
    }
    if (found == nullptr) return refused(UndoStatus::stale, std::string(kStashGoneText));
  } else {
    // Recorded before stashes kept their own commit: the newest entry, named in the confirmation.
    if (lines->empty()) return refused(UndoStatus::stale, "there's no stash to bring back.");
    found = &lines->front();
    check.status = UndoStatus::changed;
  }
  check.stash_ref = found->ref;
  check.stash_message = found->subject;
  check.stash_commit = found->commit;
  // The pop writes both parts of the entry: its changes and its untracked files.
  auto obstacle =
      write_refusal(repo.path, writes_of_stash(repo.path, found->commit), OverwritingAction::undo);
  if (!obstacle) return std::move(obstacle).take_error();
  if (*obstacle) return refused(UndoStatus::blocked, std::move(**obstacle));
  return check;
}

Expected<UndoCheck> check_branch_undo(const Repo& repo, const StoredUndoAction& a,
                                      const HeadState& now) {
  UndoCheck check;
  check.recorded = a.recorded();
  if (a.kind == UndoKind::switch_branch) {
    check.branch = a.target_branch;
    if (a.branch && !a.branch->empty() && now.branch != *a.branch) {
      return refused(UndoStatus::stale,
                     "you're no longer on " + *a.branch + ", so there's no switch to undo.");
    }
    auto there = repo.commit_of("refs/heads/" + a.target_branch);
    if (!there) return std::move(there).take_error();
    if (there->empty()) {
      return refused(
          UndoStatus::stale,
          a.target_branch + " no longer exists, so there's no branch to switch back to.");
    }
    auto obstacle = untracked_obstacle(repo, "HEAD", *there);
    if (!obstacle) return std::move(obstacle).take_error();
    if (*obstacle) return std::move(**obstacle);
    return check;
  }
  check.branch = a.name;
  auto there = repo.commit_of("refs/heads/" + a.name);
  if (!there) return std::move(there).take_error();
  if (there->empty())
    return refused(UndoStatus::stale, a.name + " no longer exists, so there's nothing to undo.");
  if (now.branch != a.name)
    return refused(UndoStatus::blocked, other_branch_text(a.name, now.branch));
  // The undo deletes the branch only while it holds nothing of its own, counted as it counts them.
  auto own = run_git(repo.path, {"rev-list", "--count", a.start_point + ".." + a.name, "--"});
  if (!own) return std::move(own).take_error();
  if (!own->success) return refused(UndoStatus::blocked, failure_text(*own));
  if (const std::uint32_t n = parse_count(trim(own->std_out)); n > 0)
    return refused(UndoStatus::blocked, own_commits_text(a.name, n));
  auto back = repo.commit_of(a.start_point);
  if (!back) return std::move(back).take_error();
  if (!back->empty()) {
    auto obstacle = untracked_obstacle(repo, "HEAD", *back);
    if (!obstacle) return std::move(obstacle).take_error();
    if (*obstacle) return std::move(**obstacle);
  }
  return check;
}

}  // namespace

std::string tracking_branch_name(const BranchUpstream& upstream) {
  std::string_view ref = upstream.tracking_ref;
  if (ref.starts_with("refs/remotes/")) ref.remove_prefix(13);
  return std::string(ref);
}

Expected<UndoCheck> check_stored_undo_blocking(std::string_view repo_path,
                                               const StoredUndoAction& a) {
  auto now = read_head_state(repo_path);
  if (!now) return std::move(now).take_error();
  const Repo repo{repo_path};
  Expected<UndoCheck> check = UndoCheck{};
  switch (a.kind) {
    case UndoKind::stash: check = check_stash_undo(repo, a); break;
    case UndoKind::switch_branch:
    case UndoKind::create_branch: check = check_branch_undo(repo, a, *now); break;
    case UndoKind::pull:
    case UndoKind::push:
    case UndoKind::commit:
    case UndoKind::revert:
    case UndoKind::reset: check = check_history_undo(repo, a, *now); break;
  }
  if (!check) return check;
  check->state = std::string(status_name(check->status)) + "\n" + now->branch + "\n" + now->commit +
                 "\n" + check->stash_ref + " " + check->stash_commit;
  if (check->push_to) {
    check->state += "\n" + check->push_to->remote + " " + check->push_to->remote_ref + " " +
                    check->push_to->tracking_ref + " " + check->remote_tip + " " + check->reverted;
  }
  return check;
}

void write_json(JsonOut& out, const UndoCommit& commit) {
  out.begin_object().member("hash", commit.hash).member("subject", commit.subject).end_object();
}

void write_json(JsonOut& out, const UndoCheck& check) {
  out.begin_object()
      .member("status", status_name(check.status))
      .member("reason", check.reason)
      .member("recorded", check.recorded)
      .member("branch", check.branch)
      .key("commits");
  write_json(out, check.commits);
  out.member("commit_count", check.commit_count)
      .member("already_pushed_count", check.already_pushed_count)
      .member("merges", check.merges)
      .member("stash_ref", check.stash_ref)
      .member("stash_message", check.stash_message)
      .member("state", check.state)
      .end_object();
}

Expected<UndoCheck> check_undo_blocking(std::string_view repo_path, const Json& action) {
  if (auto ok = check_repo_path(repo_path); !ok) return std::move(ok).take_error();
  auto parsed = parse_stored_undo_action(action);
  if (!parsed) {
    UndoCheck check = refused(UndoStatus::stale, parsed.error());
    check.state = "stale";
    return check;
  }
  return check_stored_undo_blocking(repo_path, *parsed);
}

Expected<std::vector<UndoCheck>> undo_preflight_blocking(std::string_view repo_path,
                                                         const std::vector<Json>& actions) {
  if (auto ok = check_repo_path(repo_path); !ok) return std::move(ok).take_error();
  std::vector<UndoCheck> checks;
  for (const auto& action : actions) {
    auto check = check_undo_blocking(repo_path, action);
    if (!check) {
      // A query that failed tells nothing of the other entries, nor that this one's action is gone.
      UndoCheck failed = refused(UndoStatus::blocked, check.error());
      failed.state = "blocked";
      checks.push_back(std::move(failed));
      continue;
    }
    checks.push_back(std::move(check).value());
  }
  return checks;
}

void undo_preflight_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto actions = args.custom<std::vector<Json>>(
      "actions", [](const Json& value) -> Expected<std::vector<Json>> {
        if (!value.is_array()) return make_error("invalid type: expected a sequence");
        if (value.size() > 100) return make_error("invalid length, expected at most 100 actions");
        return value.get<std::vector<Json>>();
      });
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt, [repo_path = std::move(*repo_path), actions = std::move(*actions)] {
    return undo_preflight_blocking(repo_path, actions);
  });
}

}  // namespace quarvel
