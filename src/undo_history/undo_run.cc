#include "undo_history/undo_run.h"

#include <utility>

#include "git/commands/branches.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"
#include "git/commands/stashes.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {
namespace {

// Answers `query`, and puts the git command lines it ran, as the user reads them, in `shown`.
template <class Query>
auto noting_runs(std::string& shown, Query query) {
  GitRunNotes notes;
  auto answer = query();
  shown = notes.shown();
  return answer;
}

// A refused undo runs none of its own commands: it shows the queries of its check, which are what
// ran.
GitResult refusal(std::string queries, std::string_view kind, std::string text) {
  GitResult result = git_result_failed(std::move(queries), std::move(text));
  result.data.update(to_json(UndoRefusal{std::string(kind)}));
  return result;
}

// Undoes a push: the pushed commits' revert, pushed to the branch the push went to and nowhere
// else. The remote's branch is asked for first: moved since the check (pushed to, with no fetch to
// bring that in), the push would be refused once the revert is made, so nothing is done. The push
// of a revert an earlier undo made and could not push is all that is left of such an entry.
Expected<GitResult> undo_push(std::string_view repo_path, const std::string& queries,
                              const UndoCheck& check) {
  const BranchUpstream& to = *check.push_to;
  const std::string shown = tracking_branch_name(to);
  std::string asked_line;
  auto asked = noting_runs(asked_line, [&] { return remote_branch_tip(repo_path, to); });
  if (!asked) return std::move(asked).take_error();
  if (asked->failure) return std::move(*asked->failure);
  if (asked->tip != check.remote_tip) {
    return refusal(queries + " && " + asked_line, "blocked",
                   to.remote + " has changed " + shown +
                       " since it was last fetched, so nothing was undone. pull to bring that "
                       "in, then undo again.");
  }

  std::optional<GitResult> revert;
  if (check.reverted.empty()) {
    const std::size_t dots = check.target.find("..");
    auto made = revert_range_blocking(repo_path, check.target.substr(0, dots),
                                      check.target.substr(dots + 2));
    if (!made || made->outcome != GitOutcome::success) return made;
    if (check.commit_count > 0) {
      // Commits of the user's own stand on top of the pushed ones: pushing the revert would
      // publish them too, so it stays local, as the confirmation said.
      made->data.update(to_json(PushUndone{false, std::nullopt, std::nullopt}));
      return made;
    }
    revert = std::move(made).value();
  }
  const std::string kept =
      revert ? revert->data.value("left", Json::object()).value("head", std::string())
             : check.reverted;
  auto push = push_branch_to_blocking(repo_path, check.branch, to, shown);
  if (!push) return push;
  if (revert) push->command = revert->command + " && " + push->command;
  PushUndone undone{push->outcome == GitOutcome::success, std::nullopt, std::nullopt};
  if (push->outcome != GitOutcome::success && !kept.empty()) {
    // Stopped half way: the revert commit stays on the branch, and the entry pushes it next time.
    undone.revert_kept = kept;
    undone.branch = check.branch;
  }
  push->data.update(to_json(undone));
  return push;
}

}  // namespace

Expected<GitResult> run_undo_blocking(std::string_view repo_path, const Json& action,
                                      std::string_view expected_state) {
  if (auto ok = check_repo_path(repo_path); !ok) return std::move(ok).take_error();
  auto parsed = parse_stored_undo_action(action);
  if (!parsed) {
    GitResult result = git_result_failed("git", parsed.error());
    result.data.update(to_json(UndoRefusal{"stale"}));
    return result;
  }
  const StoredUndoAction& a = *parsed;
  std::string queries;
  auto check = noting_runs(queries, [&] { return check_stored_undo_blocking(repo_path, a); });
  if (!check) return std::move(check).take_error();
  if (check->status == UndoStatus::stale) return refusal(queries, "stale", check->reason);
  if (check->status == UndoStatus::blocked) return refusal(queries, "blocked", check->reason);
  if (check->state != expected_state) {
    return refusal(std::move(queries), "moved", std::string(kUndoMovedText));
  }

  switch (a.kind) {
    case UndoKind::pull: return hard_reset_to_blocking(repo_path, check->target);
    case UndoKind::reset:
      return a.undone_by_hard_reset() ? hard_reset_to_blocking(repo_path, check->target)
                                      : reset_to_commit_blocking(repo_path, check->target, a.mode);
    case UndoKind::commit:
    case UndoKind::revert: return uncommit_to_blocking(repo_path, check->target);
    case UndoKind::stash: return pop_stash_commit_blocking(repo_path, check->stash_commit);
    case UndoKind::switch_branch: return switch_branch_blocking(repo_path, a.target_branch);
    case UndoKind::create_branch:
      return undo_create_branch_blocking(repo_path, a.name, a.start_point);
    case UndoKind::push: return undo_push(repo_path, queries, *check);
  }
  return git_result_failed("git", std::string(kUnreadableUndoText));
}

void run_undo_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto action =
      args.custom<Json>("action", [](const Json& value) -> Expected<Json> { return value; });
  auto expected = args.text("expectedState");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(
      std::move(call), rt,
      [repo_path = std::move(*repo_path), action = std::move(*action),
       expected = std::move(*expected)] { return run_undo_blocking(repo_path, action, expected); });
}

Json to_json(const UndoRefusal& data) { return Json{{"refusal", data.refusal}}; }

Json to_json(const PushUndone& data) {
  Json out = {{"pushed", data.pushed}};
  if (data.revert_kept) out["revertKept"] = *data.revert_kept;
  if (data.branch) out["branch"] = *data.branch;
  return out;
}

}  // namespace quarvel
