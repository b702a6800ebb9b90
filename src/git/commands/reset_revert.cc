#include "git/commands/reset_revert.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "git/commands/commit_ids.h"
#include "git/commands/conflicts.h"
#include "git/commands/history_steps.h"
#include "git/commands/result_data.h"
#include "git/mod.h"
#include "git/paths.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {

void write_json(JsonOut& out, const ResetPreflight& p) {
  out.begin_object()
      .member("current_branch", p.current_branch)
      .member("target", p.target)
      .member("commits", p.commits)
      .member("already_pushed_count", p.already_pushed_count)
      .member("has_uncommitted_changes", p.has_uncommitted_changes)
      .end_object();
}

void write_json(JsonOut& out, const RevertPreflight& p) {
  out.begin_object()
      .member("target", p.target)
      .member("commits", p.commits)
      .member("merges", p.merges)
      .member("reason", p.reason)
      .end_object();
}

namespace {

// Whether `status --porcelain` prints anything (untracked files included), whatever its exit status;
// a status that fails printing nothing can't tell, and is git's error (a clean answer would let a
// hard reset throw changes away). Without git's optional locks: the preflight only asks, and must
// not rewrite the index (nor make a user's own git command that runs at the same time fail on the
// lock).
Expected<bool> has_uncommitted_changes(std::string_view repo_path) {
  auto out = run_git(repo_path, {"--no-optional-locks", "status", "--porcelain"});
  if (!out) return std::move(out).take_error();
  if (!trim(out->std_out).empty()) return true;
  if (!out->success) return make_error(failure_text(*out));
  return false;
}

std::string reset_flag(ResetMode mode) {
  switch (mode) {
    case ResetMode::soft: return "--soft";
    case ResetMode::mixed: return "--mixed";
    case ResetMode::hard: return "--hard";
  }
  return "--mixed";
}

// The argument lists of the reset and the revert, written once for the run and the shown command.
Args reset_args(std::string_view flag, std::string_view target) {
  return {"reset", std::string(flag), std::string(target)};
}
Args revert_args(std::string_view range) { return {"revert", "--no-edit", std::string(range)}; }
// With merges on the line: each commit of the first-parent line, merges against their first
// parent (git takes "-m 1" for a commit of one parent too).
Args revert_args(std::string_view range, const RevertPlan& plan) {
  if (plan.merges == 0) return revert_args(range);
  return {"revert", "--no-edit", "-m", "1", "--first-parent", std::string(range)};
}

std::string reset_mode_name(ResetMode mode) { return reset_flag(mode).substr(2); }

std::string backed_out_text(std::string_view git_error) {
  return std::string(trim(git_error)) + "\n\n" + std::string(kBackedOutText);
}

// Whether the index holds exactly HEAD's tree (`diff-index --cached --quiet HEAD`, which reads the
// index without refreshing or locking it). A failed run counts as a difference. Error: the runner's
// text.
Expected<bool> index_matches_head(std::string_view repo_path) {
  auto out = run_git(repo_path, {"diff-index", "--cached", "--quiet", "HEAD", "--"});
  if (!out) return std::move(out).take_error();
  return out->success;
}

// After a revert that stopped for a reason other than conflicts: leave the repository as it was
// before the revert. Three cases:
// - reverts were already committed: `revert --abort` takes the branch back;
// - git refused before touching anything (a merge commit in the range, local changes in the way,
//   staged work: git reverts only onto an index that matches HEAD): an abort would reset the index
//   to HEAD and throw the user's staged work away, so `revert --quit` only clears git's leftover
//   revert state;
// - git applied the first revert to the index and the working tree but could not commit it (a
//   failing hook, failing commit signing): the index matched HEAD before (git checks that) and
//   differs now, so `revert --abort` (a merge reset to HEAD) takes exactly those changes back and
//   keeps the user's unstaged changes in other files.
// Every outcome of these runs is ignored: the answer is the failure.
void back_out_failed_revert(std::string_view repo_path, std::string_view head_before,
                            bool index_was_head) {
  auto head_now = head_output(repo_path);
  const bool moved = !head_now || trim(*head_now) != trim(head_before);
  bool applied = false;
  if (!moved && index_was_head) {
    auto index_now = index_matches_head(repo_path);
    applied = index_now && !*index_now;
  }
  (void)run_git(repo_path, {"revert", moved || applied ? "--abort" : "--quit"});
}

// A reset to the target (a full hash or a name) in one mode: HEAD before, the reset, `after` = the
// target's short hash, and in full `beforeHash` (HEAD before) and `left` (what the reset left HEAD
// at). The caller's record adds its own keys to that move.
Expected<GitResult> run_reset(std::string_view repo_path, std::string_view target,
                              const std::string& flag, const std::string& command,
                              std::optional<ResetToCommitDone> to_commit = std::nullopt) {
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();
  auto reset = run_git(repo_path, reset_args(flag, target));
  if (!reset) return std::move(reset).take_error();
  if (!reset->success) return git_result_failed(command, failure_text(*reset));
  ResetDone moved{short_hash(*before), short_hash(target), std::string(trim(*before)),
                  head_left(repo_path)};
  if (!to_commit) return git_result_ok(command, to_json(moved));
  to_commit->moved = std::move(moved);
  return git_result_ok(command, to_json(*to_commit));
}

// The commits of a range, newest first (only those of its first-parent line when the revert takes
// merges back against their first parent). Error: the runner's text, git's when the list fails.
Expected<std::vector<std::string>> commits_of(std::string_view repo_path, const std::string& range,
                                              bool first_parent) {
  Args ask = {"rev-list"};
  if (first_parent) ask.push_back("--first-parent");
  ask.push_back(range);
  auto listed = must_succeed(run_git(repo_path, ask));
  if (!listed) return std::move(listed).take_error();
  std::vector<std::string> commits;
  for (auto line : split_lines(listed->std_out)) {
    if (!trim(line).empty()) commits.emplace_back(trim(line));
  }
  return commits;
}

// Reverts the commits of `range` (`from..to`), newest first, with no editor; `target` names the
// paused operation when git stops on conflicts. The range was checked by the caller. Each revert
// writes back what its commit changed, over an ignored file in its place too: refused while the
// working-tree guard names anything any of the reverts would write over.
Expected<GitResult> run_revert(std::string_view repo_path, const std::string& range,
                               const Args& revert_run, std::uint32_t commits,
                               std::string_view target) {
  const std::string command = display_command(revert_run);
  const bool first_parent =
      std::find(revert_run.begin(), revert_run.end(), "--first-parent") != revert_run.end();
  auto reverted = commits_of(repo_path, range, first_parent);
  if (!reverted) return git_result_failed(command, reverted.error());
  auto refusal = write_refusal(repo_path, writes_of_commits(repo_path, *reverted, true),
                               OverwritingAction::revert);
  if (!refusal) return git_result_failed(command, refusal.error());
  if (*refusal) return git_result_failed(command, std::move(**refusal));
  std::string branch = branch_or_empty(repo_path);
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();
  auto index_was_head = index_matches_head(repo_path);
  if (!index_was_head) return std::move(index_was_head).take_error();

  auto revert = run_git_without_editor(repo_path, revert_run);
  if (!revert) return std::move(revert).take_error();
  if (revert->success) {
    auto after = head_output(repo_path);
    if (!after) return std::move(after).take_error();
    const RevertDone data{commits,
                          std::string(target),
                          short_hash(*before),
                          short_hash(*after),
                          std::string(trim(*before)),
                          head_left(repo_path)};
    return git_result_ok(command, to_json(data));
  }
  return conflict_or(repo_path, command, std::move(branch), std::string(target), [&] {
    back_out_failed_revert(repo_path, *before, *index_was_head);
    return git_result_failed(command, backed_out_text(failure_text(*revert)));
  });
}

}  // namespace

Expected<RevertPlan> plan_revert(std::string_view repo_path, std::string_view from,
                                 std::string_view to) {
  // Sample line (a merge; a commit of one parent has one hash after its own):
  //   8d4a98b5... 3e2c1337... 6a821c8c...
  const std::string range = std::string(from) + ".." + std::string(to);
  auto line = must_succeed(run_git(repo_path, {"rev-list", "--first-parent", "--parents", range}));
  if (!line) return std::move(line).take_error();
  RevertPlan plan;
  std::string_view oldest_parent;
  for (auto commit : split_lines(line->std_out)) {
    const std::vector<std::string_view> words = split_white_space(commit);
    if (words.empty()) continue;
    ++plan.commits;
    if (words.size() > 2) ++plan.merges;
    oldest_parent = words.size() > 1 ? words[1] : std::string_view();
  }
  // The line ends at the first commit `from` holds: when that is `from` itself, the reverts bring
  // the branch back to it. Without merges the line is the whole range and always ends there.
  if (plan.merges > 0 && oldest_parent != trim(from)) {
    auto resolved = must_succeed(
        run_git(repo_path, {"rev-parse", "--verify", "--end-of-options", std::string(from)}));
    if (!resolved) return std::move(resolved).take_error();
    if (oldest_parent != trim(resolved->std_out)) plan.refusal = std::string(kMergedInTargetText);
  }
  return plan;
}

Expected<RevertPreflight> revert_preflight_blocking(std::string_view repo_path,
                                                    std::string_view given) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  RevertPreflight preflight;
  preflight.target = std::string(given);
  auto resolved = resolve_commit_id(repo_path, given);
  if (!resolved) {
    preflight.reason = std::string(kNotInHistoryText);
    return preflight;
  }
  auto ancestor = run_git(repo_path, {"merge-base", "--is-ancestor", *resolved, "HEAD"});
  if (!ancestor) return std::move(ancestor).take_error();
  if (!ancestor->success) {
    preflight.reason = std::string(kNotInHistoryText);
    return preflight;
  }
  auto plan = plan_revert(repo_path, *resolved, "HEAD");
  if (!plan) return std::move(plan).take_error();
  preflight.commits = plan->commits;
  preflight.merges = plan->merges;
  if (plan->commits == 0) {
    preflight.reason = std::string(kAlreadyCurrentText);
  } else if (!plan->refusal.empty()) {
    preflight.reason = plan->refusal;
  } else {
    auto in_the_way = untracked_in_the_way(repo_path, "HEAD", *resolved);
    if (!in_the_way) return std::move(in_the_way).take_error();
    if (!in_the_way->empty())
      preflight.reason = untracked_in_the_way_text(*in_the_way, OverwritingAction::revert);
  }
  return preflight;
}

Expected<GitResult> revert_to_commit_blocking(std::string_view repo_path, std::string_view given) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  auto resolved = resolve_commit_id(repo_path, given);
  if (!resolved) {
    return git_result_failed(display_command(revert_args(range_after(given))),
                             std::string(kNotInHistoryText));
  }
  const std::string& target = *resolved;
  const std::string range = range_after(target);
  const std::string command = display_command(revert_args(range));

  auto ancestor = run_git(repo_path, {"merge-base", "--is-ancestor", target, "HEAD"});
  if (!ancestor) return std::move(ancestor).take_error();
  if (!ancestor->success) return git_result_failed(command, std::string(kNotInHistoryText));
  auto plan = plan_revert(repo_path, target, "HEAD");
  if (!plan) return std::move(plan).take_error();
  if (plan->commits == 0) return git_result_failed(command, std::string(kAlreadyCurrentText));
  if (!plan->refusal.empty()) return git_result_failed(command, plan->refusal);
  return run_revert(repo_path, range, revert_args(range, *plan), plan->commits, target);
}

Expected<GitResult> revert_range_blocking(std::string_view repo_path, std::string_view from,
                                          std::string_view to) {
  if (auto ok = check_target(from); !ok) return std::move(ok).take_error();
  if (auto ok = check_target(to); !ok) return std::move(ok).take_error();
  auto first = resolve_commit_id(repo_path, from);
  auto last = first ? resolve_commit_id(repo_path, to) : Expected<std::string>(first.error());
  const std::string shown_range = std::string(from) + ".." + std::string(to);
  if (!first || !last) {
    return git_result_failed(display_command(revert_args(shown_range)),
                             first ? last.error() : first.error());
  }
  const std::string range = *first + ".." + *last;
  const std::string command = display_command(revert_args(range));
  for (const auto& [older, newer] :
       {std::pair{*first, *last}, std::pair{*last, std::string("HEAD")}}) {
    auto ancestor = run_git(repo_path, {"merge-base", "--is-ancestor", older, newer});
    if (!ancestor) return std::move(ancestor).take_error();
    if (!ancestor->success) return git_result_failed(command, std::string(kNotInHistoryText));
  }
  auto plan = plan_revert(repo_path, *first, *last);
  if (!plan) return std::move(plan).take_error();
  if (plan->commits == 0) return git_result_failed(command, std::string(kAlreadyCurrentText));
  if (!plan->refusal.empty()) return git_result_failed(command, plan->refusal);
  return run_revert(repo_path, range, revert_args(range, *plan), plan->commits, *first);
}

Expected<GitResult> continue_revert_blocking(std::string_view repo_path) {
  const Args step = {"revert", "--continue"};
  // The reverts still to come write what their commits changed.
  auto refusal =
      write_refusal(repo_path, writes_of_paused_steps(repo_path), OverwritingAction::go_on);
  if (!refusal) return git_result_failed(display_command(step), refusal.error());
  if (*refusal) return git_result_failed(display_command(step), std::move(**refusal));
  return continue_paused_step(repo_path, step, ConflictRecheck::after);
}

Expected<AbortOutcome> abort_revert_blocking(std::string_view repo_path,
                                             const std::vector<std::string>& discard_files) {
  return abort_after_check(repo_path, PausedKind::revert, {"revert", "--abort"}, discard_files);
}

Expected<ResetPreflight> reset_preflight_blocking(std::string_view repo_path,
                                                  std::string_view target) {
  if (auto ok = check_target(target); !ok) return std::move(ok).take_error();
  auto resolved = resolve_commit_id(repo_path, target);
  if (!resolved) return std::move(resolved).take_error();
  auto branch = current_branch(repo_path);
  if (!branch) return std::move(branch).take_error();
  const std::string range = range_after(*resolved);
  auto commits = count_commits(repo_path, range);
  if (!commits) return std::move(commits).take_error();

  ResetPreflight preflight{std::move(branch).value(), std::string(target), *commits, 0, false};
  if (head_upstream(repo_path)) {
    auto pushed = already_pushed_count(repo_path, range, *commits);
    if (!pushed) return std::move(pushed).take_error();
    preflight.already_pushed_count = *pushed;
  }
  auto dirty = has_uncommitted_changes(repo_path);
  if (!dirty) return std::move(dirty).take_error();
  preflight.has_uncommitted_changes = *dirty;
  return preflight;
}

std::optional<ResetMode> parse_reset_mode(std::string_view text) {
  if (text == "soft") return ResetMode::soft;
  if (text == "mixed") return ResetMode::mixed;
  if (text == "hard") return ResetMode::hard;
  return std::nullopt;
}

Expected<GitResult> reset_to_commit_blocking(std::string_view repo_path, std::string_view target,
                                             std::string_view mode) {
  const auto parsed = parse_reset_mode(mode);
  if (!parsed) return git_result_failed("git reset", std::string(kUnknownResetModeText));
  return reset_to_commit_blocking(repo_path, target, *parsed);
}

Expected<GitResult> reset_to_commit_blocking(std::string_view repo_path, std::string_view given,
                                             ResetMode mode) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  const std::string flag = reset_flag(mode);
  auto resolved = resolve_commit_id(repo_path, given);
  if (!resolved) {
    return git_result_failed(display_command(reset_args(flag, given)), resolved.error());
  }
  const std::string& target = *resolved;
  const std::string command = display_command(reset_args(flag, target));
  std::string branch = branch_or_empty(repo_path);
  auto commits = count_commits(repo_path, range_after(target));
  if (!commits) return std::move(commits).take_error();
  if (mode == ResetMode::hard) {
    // The uncommitted changes the user agreed to lose are the tracked ones; a file git does not
    // track (ignored, or untracked and hidden from status) is nobody's to throw away.
    auto in_the_way = untracked_in_the_way(repo_path, target);
    if (!in_the_way) return git_result_failed(command, in_the_way.error());
    if (!in_the_way->empty()) {
      return git_result_failed(command,
                               untracked_in_the_way_text(*in_the_way, OverwritingAction::reset));
    }
  }
  ResetToCommitDone data{*commits, branch, std::string(given), reset_mode_name(mode), {}};
  return run_reset(repo_path, target, flag, command, std::move(data));
}

Expected<std::optional<std::string>> hard_reset_obstacle(std::string_view repo_path,
                                                         std::string_view target) {
  auto dirty = has_uncommitted_changes(repo_path);
  if (!dirty) return std::move(dirty).take_error();
  if (*dirty) return std::optional<std::string>(std::string(kUncommittedChangesText));
  // Status is silent about ignored files, and about untracked ones under
  // status.showUntrackedFiles=no: the disk is asked directly.
  auto in_the_way = untracked_in_the_way(repo_path, target);
  if (!in_the_way) return std::move(in_the_way).take_error();
  if (!in_the_way->empty()) {
    return std::optional<std::string>(untracked_in_the_way_text(*in_the_way));
  }
  return std::optional<std::string>();
}

Expected<GitResult> hard_reset_to_blocking(std::string_view repo_path, std::string_view given) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  auto resolved = resolve_commit_id(repo_path, given);
  if (!resolved) {
    return git_result_failed(display_command(reset_args("--hard", given)), resolved.error());
  }
  const std::string& target = *resolved;
  const std::string command = display_command(reset_args("--hard", target));
  auto obstacle = hard_reset_obstacle(repo_path, target);
  if (!obstacle) return git_result_failed(command, obstacle.error());
  if (*obstacle) return git_result_failed(command, std::move(**obstacle));
  return run_reset(repo_path, target, "--hard", command);
}

Expected<GitResult> uncommit_to_blocking(std::string_view repo_path, std::string_view given) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  auto resolved = resolve_commit_id(repo_path, given);
  if (!resolved) {
    return git_result_failed(display_command(reset_args("--soft", given)), resolved.error());
  }
  const std::string command = display_command(reset_args("--soft", *resolved));
  return run_reset(repo_path, *resolved, "--soft", command);
}

void revert_to_commit_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &revert_to_commit_blocking);
}
void revert_preflight_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &revert_preflight_blocking);
}
void continue_revert_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &continue_revert_blocking);
}
void abort_revert_entry(CommandCall call, Runtime& rt) {
  abort_entry(std::move(call), rt, PausedKind::revert, {"revert", "--abort"});
}
void reset_preflight_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash"}, &reset_preflight_blocking);
}
void reset_to_commit_entry(CommandCall call, Runtime& rt) {
  // The text overload decodes the mode.
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash", "mode"},
                  [](std::string_view repo_path, std::string_view target, std::string_view mode) {
                    return reset_to_commit_blocking(repo_path, target, mode);
                  });
}
void hard_reset_to_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash"}, &hard_reset_to_blocking);
}
void uncommit_to_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash"}, &uncommit_to_blocking);
}

}  // namespace quarvel
