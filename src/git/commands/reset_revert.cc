#include "git/commands/reset_revert.h"

#include <optional>

#include "git/commands/conflicts.h"
#include "git/commands/history_steps.h"
#include "git/mod.h"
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

namespace {

Status check_target(std::string_view target) { return refuse_option_like(target, "target"); }

// Whether `status --porcelain` prints anything (untracked files included), whatever its exit status.
// Without git's optional locks: the preflight only asks, and must not rewrite the index (nor make a
// user's own git command that runs at the same time fail on the lock).
Expected<bool> has_uncommitted_changes(std::string_view repo_path) {
  auto out = run_git(repo_path, {"--no-optional-locks", "status", "--porcelain"});
  if (!out) return std::move(out).take_error();
  return !trim(out->std_out).empty();
}

std::optional<std::string> reset_flag(std::string_view mode) {
  if (mode == "soft") return "--soft";
  if (mode == "mixed") return "--mixed";
  if (mode == "hard") return "--hard";
  return std::nullopt;
}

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

// A reset to the target in one mode: HEAD before, the reset, and `after` = the target's short
// hash. The extra data keys come from the caller.
Expected<GitResult> run_reset(std::string_view repo_path, std::string_view target,
                              const std::string& flag, const std::string& command, Json data) {
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();
  auto reset = run_git(repo_path, {"reset", flag, std::string(target)});
  if (!reset) return std::move(reset).take_error();
  if (!reset->success) return git_result_failed(command, failure_text(*reset));
  data["before"] = short_hash(*before);
  data["after"] = short_hash(target);
  return git_result_ok(command, std::move(data));
}

}  // namespace

Expected<GitResult> revert_to_commit_blocking(std::string_view repo_path, std::string_view target) {
  if (auto ok = check_target(target); !ok) return std::move(ok).take_error();
  const std::string range = range_after(target);
  const std::string command = display_command({"revert", "--no-edit", range});
  std::string branch = branch_or_empty(repo_path);

  auto ancestor = run_git(repo_path, {"merge-base", "--is-ancestor", std::string(target), "HEAD"});
  if (!ancestor) return std::move(ancestor).take_error();
  if (!ancestor->success) return git_result_failed(command, std::string(kNotInHistoryText));
  auto commits = count_output(repo_path, {"rev-list", "--count", range});
  if (!commits) return std::move(commits).take_error();
  if (*commits == 0) return git_result_failed(command, std::string(kAlreadyCurrentText));
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();
  auto index_was_head = index_matches_head(repo_path);
  if (!index_was_head) return std::move(index_was_head).take_error();

  auto revert = run_git_without_editor(repo_path, {"revert", "--no-edit", range});
  if (!revert) return std::move(revert).take_error();
  if (revert->success) {
    auto after = head_output(repo_path);
    if (!after) return std::move(after).take_error();
    Json data = {{"commits", *commits},
                 {"target", std::string(target)},
                 {"before", short_hash(*before)},
                 {"after", short_hash(*after)}};
    return git_result_ok(command, std::move(data));
  }
  auto files = conflicted_files_blocking(repo_path);
  if (!files) return std::move(files).take_error();
  if (!files->empty()) {
    return git_result_conflict_with_target(command, std::move(branch), std::string(target), *files);
  }
  back_out_failed_revert(repo_path, *before, *index_was_head);
  return git_result_failed(command, backed_out_text(failure_text(*revert)));
}

Expected<GitResult> continue_revert_blocking(std::string_view repo_path) {
  return continue_paused_step(repo_path, {"revert", "--continue"}, /*recheck_conflicts=*/true);
}

Status abort_revert_blocking(std::string_view repo_path) {
  return run_abort_step(repo_path, {"revert", "--abort"});
}

Expected<ResetPreflight> reset_preflight_blocking(std::string_view repo_path,
                                                  std::string_view target) {
  if (auto ok = check_target(target); !ok) return std::move(ok).take_error();
  auto branch = current_branch(repo_path);
  if (!branch) return std::move(branch).take_error();
  const std::string range = range_after(target);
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

Expected<GitResult> reset_to_commit_blocking(std::string_view repo_path, std::string_view target,
                                             std::string_view mode) {
  const auto flag = reset_flag(mode);
  if (!flag) return git_result_failed("git reset", std::string(kUnknownResetModeText));
  if (auto ok = check_target(target); !ok) return std::move(ok).take_error();
  const std::string command = display_command({"reset", *flag, std::string(target)});
  std::string branch = branch_or_empty(repo_path);
  auto commits = count_commits(repo_path, range_after(target));
  if (!commits) return std::move(commits).take_error();
  Json data = {{"commits", *commits},
               {"branch", branch},
               {"target", std::string(target)},
               {"mode", std::string(mode)}};
  return run_reset(repo_path, target, *flag, command, std::move(data));
}

Expected<GitResult> hard_reset_to_blocking(std::string_view repo_path, std::string_view target) {
  if (auto ok = check_target(target); !ok) return std::move(ok).take_error();
  const std::string command = display_command({"reset", "--hard", std::string(target)});
  auto dirty = has_uncommitted_changes(repo_path);
  if (!dirty) return std::move(dirty).take_error();
  if (*dirty) return git_result_failed(command, std::string(kUncommittedChangesText));
  return run_reset(repo_path, target, "--hard", command, Json::object());
}

Expected<GitResult> uncommit_to_blocking(std::string_view repo_path, std::string_view target) {
  if (auto ok = check_target(target); !ok) return std::move(ok).take_error();
  const std::string command = display_command({"reset", "--soft", std::string(target)});
  return run_reset(repo_path, target, "--soft", command, Json::object());
}

void revert_to_commit_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &revert_to_commit_blocking);
}
void continue_revert_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &continue_revert_blocking);
}
void abort_revert_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &abort_revert_blocking);
}
void reset_preflight_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash"}, &reset_preflight_blocking);
}
void reset_to_commit_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash", "mode"},
                  &reset_to_commit_blocking);
}
void hard_reset_to_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash"}, &hard_reset_to_blocking);
}
void uncommit_to_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "targetHash"}, &uncommit_to_blocking);
}

}  // namespace quarvel
