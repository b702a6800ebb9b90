#include "git/commands/history_steps.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "git/commands/conflicts.h"
#include "git/commands/entry_shapes.h"
#include "git/commands/result_data.h"
#include "git/commands/worktree_guard.h"
#include "git/mod.h"
#include "git/paths.h"
#include "git/safety.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {

Status check_target(std::string_view target) { return refuse_option_like(target, "target"); }

Expected<std::string> branch_target(std::string_view repo_path, std::string_view target) {
  const std::string branch = "refs/heads/" + std::string(target);
  auto local = run_git(repo_path, {"rev-parse", "--verify", "--quiet", branch});
  if (!local) return std::move(local).take_error();
  if (!local->success) return std::string(target);
  // The full name git reads the target as; nothing when the name is ambiguous.
  auto read_as = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "--symbolic-full-name",
                                     "--end-of-options", std::string(target)});
  if (!read_as) return std::move(read_as).take_error();
  if (read_as->success && trim(read_as->std_out) == branch) return std::string(target);
  return branch;
}

std::string branch_or_empty(std::string_view repo_path) {
  auto branch = current_branch(repo_path);
  return branch ? std::move(branch).value() : std::string();
}

Expected<std::string> head_output(std::string_view repo_path) {
  auto out = run_git(repo_path, {"rev-parse", "HEAD"});
  if (!out) return std::move(out).take_error();
  return std::move(out->std_out);
}

Expected<std::uint32_t> count_output(std::string_view repo_path, const Args& args) {
  auto out = run_git(repo_path, args);
  if (!out) return std::move(out).take_error();
  return parse_count(trim(out->std_out));
}

Expected<std::uint32_t> already_pushed_count(std::string_view repo_path, const std::string& range,
                                             std::uint32_t total) {
  auto missing = count_output(repo_path, {"rev-list", "--count", range, "--not", "@{u}"});
  if (!missing) return std::move(missing).take_error();
  return *missing > total ? 0 : total - *missing;
}

Expected<GitResult> conflict_or(std::string_view repo_path, std::string command, std::string branch,
                                std::string target, const std::function<GitResult()>& otherwise) {
  auto files = conflicted_files_blocking(repo_path);
  if (!files) return std::move(files).take_error();
  if (!files->empty()) {
    return git_result_conflict_with_target(std::move(command), std::move(branch), std::move(target),
                                           *files);
  }
  return otherwise();
}

Expected<GitResult> continue_paused_step(std::string_view repo_path, const Args& step,
                                         ConflictRecheck recheck,
                                         std::vector<std::string> resolved) {
  const std::string command = display_command(step);
  std::string branch = branch_or_empty(repo_path);
  auto files = conflicted_files_blocking(repo_path);
  if (!files) return std::move(files).take_error();
  if (!files->empty()) return git_result_conflict(command, std::move(branch), *files);

  auto run = run_git_without_editor(repo_path, step);
  if (!run) return std::move(run).take_error();
  if (run->success) {
    auto after = head_output(repo_path);
    if (!after) return std::move(after).take_error();
    return git_result_ok(command,
                         to_json(StepDone{branch, short_hash(*after), std::move(resolved)}));
  }
  if (recheck == ConflictRecheck::after) {
    auto again = conflicted_files_blocking(repo_path);
    if (!again) return std::move(again).take_error();
    if (!again->empty()) return git_result_conflict(command, std::move(branch), *again);
  }
  return git_result_failed(command, failure_text(*run));
}

Status run_abort_step(std::string_view repo_path, const Args& step) {
  auto out = must_succeed(run_git(repo_path, step));
  if (!out) return std::move(out).take_error();
  return ok_status();
}

namespace {

std::vector<std::string> nul_separated(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool names_a_commit(std::string_view repo_path, const std::string& revision) {
  auto out = run_git(
      repo_path, {"rev-parse", "--verify", "--quiet", "--end-of-options", revision + "^{commit}"});
  return out && out->success;
}

// What the paused operation left in the index: the tree of its merge done again, and the files that
// merge leaves conflicted. Sample of `merge-tree --write-tree --name-only -z` (NUL shown as |):
//   e0e4ceb6...|a.txt||1|a.txt|Auto-merging|...
struct PausedState {
  std::string tree;
  std::set<std::string> conflicted;
};

// A commit with the given tree on the given parent, written to the object store only and never
// referenced: it lets a merge of two such commits take their parent as its base (git 2.38 has no
// --merge-base). Its full hash.
Expected<std::string> stand_in_commit(std::string_view repo_path, const std::string& tree,
                                      const std::string& parent) {
  auto made = must_succeed(
      run_git(repo_path, {"-c", "user.name=quarvel", "-c", "user.email=quarvel@localhost",
                          "commit-tree", tree, "-p", parent, "-m", "a paused step's base"}));
  if (!made) return std::move(made).take_error();
  return std::string(trim(made->std_out));
}

Expected<PausedState> paused_state(std::string_view repo_path, PausedKind kind) {
  Args merge = {"merge-tree", "--write-tree", "--name-only", "-z"};
  if (kind == PausedKind::merge) {
    if (!names_a_commit(repo_path, "MERGE_HEAD")) return PausedState{"HEAD", {}};
    merge.insert(merge.end(), {"HEAD", "MERGE_HEAD"});
  } else if (kind == PausedKind::rebase) {
    // The commit the rebase stopped at, picked onto HEAD: a stand-in with HEAD's tree on the
    // stopped commit's parent makes that parent the base of the merge.
    if (!names_a_commit(repo_path, "REBASE_HEAD") || !names_a_commit(repo_path, "REBASE_HEAD^")) {
      return PausedState{"HEAD", {}};
    }
    auto stand_in = stand_in_commit(repo_path, "HEAD^{tree}", "REBASE_HEAD^");
    if (!stand_in) return std::move(stand_in).take_error();
    merge.insert(merge.end(), {*stand_in, "REBASE_HEAD"});
  } else {
    // The commit the revert stopped at, taken back on HEAD: its parent's tree merged into HEAD's
    // with the commit itself as the base, which two stand-ins on that commit (HEAD's tree and the
    // parent's) make their one merge base. A revert of a root commit has no parent to take back
    // to: compared with HEAD instead.
    if (!names_a_commit(repo_path, "REVERT_HEAD")) return PausedState{"HEAD", {}};
    if (!names_a_commit(repo_path, "REVERT_HEAD^")) {
      return make_error("the reverted commit has no parent");
    }
    auto ours = stand_in_commit(repo_path, "HEAD^{tree}", "REVERT_HEAD");
    if (!ours) return std::move(ours).take_error();
    auto theirs = stand_in_commit(repo_path, "REVERT_HEAD^^{tree}", "REVERT_HEAD");
    if (!theirs) return std::move(theirs).take_error();
    merge.insert(merge.end(), {*ours, *theirs});
  }
  auto merged = run_git(repo_path, merge);
  if (!merged) return std::move(merged).take_error();
  // 0: clean, 1: conflicts (an answer here, not a failure); anything else is a failure.
  if (merged->exit_code != 0 && merged->exit_code != 1) return make_error(failure_text(*merged));
  const std::vector<std::string> words = nul_separated(merged->std_out);
  if (words.empty() || words[0].empty()) return make_error(failure_text(*merged));
  PausedState state{words[0], {}};
  for (std::size_t i = 1; i < words.size() && !words[i].empty(); ++i)
    state.conflicted.insert(words[i]);
  return state;
}

Status add_changed_paths(std::string_view repo_path, Args diff, const PausedState& state,
                         std::set<std::string>& into) {
  auto out = must_succeed(run_git(repo_path, std::move(diff)));
  if (!out) return std::move(out).take_error();
  for (auto& path : nul_separated(out->std_out)) {
    if (!path.empty() && !state.conflicted.contains(path)) into.insert(std::move(path));
  }
  return ok_status();
}

}  // namespace

Expected<std::vector<std::string>> changes_since_pause(std::string_view repo_path,
                                                       PausedKind kind) {
  auto state = paused_state(repo_path, kind);
  if (!state) {
    // The merge could not be done again (a runner error aside): compare with HEAD itself, which
    // names more files than the pause changed, never fewer, rather than leave the abort impossible.
    auto unmerged = conflicted_files_blocking(repo_path);
    if (!unmerged) return std::move(unmerged).take_error();
    state = PausedState{"HEAD", std::set<std::string>(unmerged->begin(), unmerged->end())};
  }
  std::set<std::string> changed;
  const Args cached = {"diff", "--cached", "--no-renames", "--name-only", "-z", state->tree, "--"};
  if (auto added = add_changed_paths(repo_path, cached, *state, changed); !added) {
    return std::move(added).take_error();
  }
  if (kind == PausedKind::rebase) {
    const Args working = {"diff", "--no-renames", "--name-only", "-z", state->tree, "--"};
    if (auto added = add_changed_paths(repo_path, working, *state, changed); !added) {
      return std::move(added).take_error();
    }
  }
  return std::vector<std::string>(changed.begin(), changed.end());
}

Expected<std::vector<std::string>> conflicted_at_pause(std::string_view repo_path,
                                                       PausedKind kind) {
  auto state = paused_state(repo_path, kind);
  if (!state) return std::move(state).take_error();
  return std::vector<std::string>(state->conflicted.begin(), state->conflicted.end());
}

void write_json(JsonOut& out, const AbortOutcome& outcome) {
  if (outcome.aborted) {
    out.null();
    return;
  }
  out.begin_object().key("changed_since_pause");
  write_json(out, outcome.changed_since_pause);
  out.end_object();
}

namespace {

// What the abort writes: a merge's and a revert's abort reset the index (and the files it differs
// in) to the commit the operation started from (for a revert of several commits, the one the
// sequencer keeps); a rebase's abort resets the index and the working tree to the branch as it was.
// Nothing when git keeps no such commit (no operation paused: git says so).
Expected<std::vector<TreeWrite>> writes_of_abort(std::string_view repo_path, PausedKind kind) {
  const std::filesystem::path git_dir = git_folder_of(repo_path);
  const auto kept = [&](const char* name) {
    BoundedRead read = read_regular_file(git_dir / name, 4096, true);
    return read.outcome == BoundedRead::Outcome::ok ? std::string(trim(read.text)) : std::string();
  };
  std::string target = "HEAD";
  if (kind == PausedKind::rebase) {
    target = kept("rebase-merge/orig-head");
    if (target.empty()) target = kept("rebase-apply/orig-head");
    if (target.empty() || !names_a_commit(repo_path, target)) return std::vector<TreeWrite>();
  } else if (kind == PausedKind::revert) {
    const std::string head = kept("sequencer/head");
    if (!head.empty() && names_a_commit(repo_path, head)) target = head;
  }
  return writes_of_reset(repo_path, target, kind == PausedKind::rebase);
}

}  // namespace

Expected<AbortOutcome> abort_after_check(std::string_view repo_path, PausedKind kind,
                                         const Args& step,
                                         const std::vector<std::string>& confirmed) {
  // The working-tree guard first: an abort that would write over a file git doesn't hold is
  // refused with the guard's text, whatever the user confirmed.
  auto refusal =
      write_refusal(repo_path, writes_of_abort(repo_path, kind), OverwritingAction::abort);
  if (!refusal) return std::move(refusal).take_error();
  if (*refusal) return make_error(std::move(**refusal));
  auto changed = changes_since_pause(repo_path, kind);
  if (!changed) return std::move(changed).take_error();
  const bool all_confirmed =
      std::all_of(changed->begin(), changed->end(), [&](const std::string& f) {
        return std::find(confirmed.begin(), confirmed.end(), f) != confirmed.end();
      });
  if (!all_confirmed) return AbortOutcome{false, std::move(changed).value()};
  if (auto aborted = run_abort_step(repo_path, step); !aborted)
    return std::move(aborted).take_error();
  return AbortOutcome{true, {}};
}

void abort_entry(CommandCall call, Runtime& rt, PausedKind kind, Args step) {
  constexpr ArgRow kRow{TextArg{"repoPath"}, OptionalTextListArg{"discardFiles"}};
  row_entry(std::move(call), rt, kRow,
            [kind, step = std::move(step)](const std::string& repo_path,
                                           const std::optional<std::vector<std::string>>& files) {
              return abort_after_check(repo_path, kind, step,
                                       files.value_or(std::vector<std::string>{}));
            });
}

}  // namespace quarvel
