/*
 * Drives git to move the current branch's own commits onto a target and reports how far a paused
 * rebase has got. The preflight and the rebase both turn away option-like targets, resolve the
 * name with branch_target and count the same range_after range. Starting and continuing each ask
 * write_refusal before git may touch the working tree. The state of a paused rebase lives in git's
 * own folder, not in memory, so status, continue and abort need little more than the repository's
 * path. The entry functions at the end bind the page's arguments to this work.
 */
#include "git/commands/rebase.h"

#include <system_error>

#include "git/commands/conflicts.h"
#include "git/commands/history_steps.h"
#include "git/commands/result_data.h"
#include "git/commands/worktree_guard.h"
#include "git/mod.h"
#include "git/paths.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {
namespace fs = std::filesystem;

// Without an upstream the key is still written, as null, so the page gets the same six keys either
// way.
void write_json(JsonOut& out, const RebasePreflight& p) {
  out.begin_object()
      .member("current_branch", p.current_branch)
      .member("target", p.target)
      .member("total_commits", p.total_commits)
      .member("already_pushed_count", p.already_pushed_count)
      .member("has_upstream", p.has_upstream)
      .key("upstream")
      .opt_str(p.upstream)
      .end_object();
}

void write_json(JsonOut& out, const RebaseStatus& s) {
  out.begin_object()
      .member("in_progress", s.in_progress)
      .member("current", s.current)
      .member("total", s.total)
      .end_object();
}

Expected<RebasePreflight> rebase_preflight_blocking(std::string_view repo_path,
                                                    std::string_view given) {
  // git would read a target such as "-i" as an option, so the check comes before the name reaches
  // a git command.
  if (auto ok = refuse_option_like(given, "target"); !ok) return std::move(ok).take_error();
  auto resolved = branch_target(repo_path, given);
  if (!resolved) return std::move(resolved).take_error();
  const std::string& target = *resolved;
  auto branch = current_branch(repo_path);
  if (!branch) return std::move(branch).take_error();
  const std::string range = range_after(target);
  auto total = count_commits(repo_path, range);
  if (!total) return std::move(total).take_error();

  // The answer carries the target as given, while the count was taken with the resolved name. The
  // last three fields start as "no upstream" and stay so unless the block below fills them.
  RebasePreflight preflight{std::move(branch).value(), std::string(given), *total, 0, false, {}};
  if (auto upstream = head_upstream(repo_path)) {
    // Counted over the same range as the total: with three commits on the branch and two of them
    // pushed, this gives 2 of 3.
    auto pushed = already_pushed_count(repo_path, range, *total);
    if (!pushed) return std::move(pushed).take_error();
    preflight.already_pushed_count = *pushed;
    preflight.has_upstream = true;
    preflight.upstream = std::move(upstream);
  }
  return preflight;
}

namespace {

// Why rebasing onto target must not run now, or none: what checking target out and picking the
// commits of target..HEAD (merges aside, as git drops them) would write over.
Expected<std::optional<std::string>> rebase_refusal(std::string_view repo_path,
                                                    const std::string& target) {
  // First the step from HEAD to the target; the commits picked on top of it are added below.
  auto writes = writes_between(repo_path, "HEAD", target);
  if (!writes) return std::move(writes).take_error();
  auto listed = must_succeed(run_git(repo_path, {"rev-list", "--no-merges", range_after(target)}));
  if (!listed) return std::move(listed).take_error();
  std::vector<std::string> commits;
  for (auto line : split_lines(listed->std_out)) {
    // A blank line would otherwise become an empty commit name in the list handed to
    // writes_of_commits.
    if (!trim(line).empty()) commits.emplace_back(trim(line));
  }
  auto picks = writes_of_commits(repo_path, commits, false);
  if (!picks) return std::move(picks).take_error();
  // Both sets go into one list, so a single question to the guard covers the checkout and the
  // picks.
  writes->insert(writes->end(), picks->begin(), picks->end());
  return write_refusal(repo_path, *writes, OverwritingAction::rebase);
}

}  // namespace

Expected<GitResult> rebase_branch_blocking(std::string_view repo_path, std::string_view given) {
  if (auto ok = refuse_option_like(given, "target"); !ok) return std::move(ok).take_error();
  auto resolved = branch_target(repo_path, given);
  if (!resolved) return std::move(resolved).take_error();
  const std::string& target = *resolved;
  // No "--no-edit" here: git's rebase has none, the override alone keeps the editor shut.
  const Args rebase_args = {"rebase", std::string(target)};
  // Built from rebase_args alone, so the user sees "git rebase main" without the autoStash
  // override that is added to run_args below.
  const std::string command = display_command(rebase_args);
  // Read before git runs: a paused rebase leaves HEAD detached, and the conflict answer still has
  // to name the branch. The count and the old tip are taken early for a like reason, since the
  // rebase moves HEAD.
  std::string branch = branch_or_empty(repo_path);
  auto commits = count_commits(repo_path, range_after(target));
  if (!commits) return std::move(commits).take_error();
  // The rebase checks the target out, then picks the branch's own commits onto it: the guard is
  // asked about every step's writes.
  auto refusal = rebase_refusal(repo_path, target);
  // From here a failed check or a refusal answers as a failed result that carries the command; the
  // earlier failures are returned as plain errors.
  if (!refusal) return git_result_failed(command, refusal.error());
  if (*refusal) return git_result_failed(command, std::move(**refusal));
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();

  // The user's rebase.autoStash would stash the uncommitted changes, rebase, and put them back with
  // conflicts of their own while git answers success: git's refusal of a rebase over them stands.
  Args run_args = {"-c", "rebase.autoStash=false"};
  // The "-c" pair has to stand ahead of "rebase", because git takes it as an option of its own and
  // not of the subcommand.
  run_args.insert(run_args.end(), rebase_args.begin(), rebase_args.end());
  auto rebase = run_git_without_editor(repo_path, run_args);
  if (!rebase) return std::move(rebase).take_error();
  if (rebase->success) {
    auto after = head_output(repo_path);
    if (!after) return std::move(after).take_error();
    const RebaseDone data{*commits, branch, std::string(given), short_hash(*before),
                          short_hash(*after)};
    return git_result_ok(command, to_json(data));
  }
  // git exits with an error both when it stops on conflicts and when it refuses to start.
  // conflict_or separates the two, and the callback supplies the answer for the plain failure.
  return conflict_or(repo_path, command, std::move(branch), std::string(given),
                     [&] { return git_result_failed(command, failure_text(*rebase)); });
}

std::uint32_t read_rebase_counter(const fs::path& folder, std::string_view file_name) {
  // The page polls this every few hundred milliseconds: a FIFO or a device in the counter's place
  // must neither hang the call nor be read without end.
  constexpr std::size_t kCounterFileBound = 4096;
  BoundedRead read =
      read_regular_file(folder / fs::path(std::string(file_name)), kCounterFileBound, true);
  // git may remove the folder between the caller's directory check and this read, so a failed read
  // is a count of 0 and not an error.
  if (read.outcome != BoundedRead::Outcome::ok) return 0;
  const std::string text = std::move(read.text);
  if (!is_valid_utf8(text)) return 0;
  return parse_count(trim(text));
}

RebaseStatus rebase_status_blocking(std::string_view repo_path) {
  struct Folder {
    const char* name;
    const char* current;
    const char* total;
  };
  // The order decides when both folders exist: with 1 of 2 in rebase-merge and 8 of 9 in
  // rebase-apply, the answer is 1 of 2.
  constexpr Folder kFolders[] = {{"rebase-merge", "msgnum", "end"},
                                 {"rebase-apply", "next", "last"}};
  const fs::path git_dir = git_folder_of(repo_path);
  for (const auto& folder : kFolders) {
    const fs::path dir = git_dir / folder.name;
    std::error_code ec;
    // The error_code overload answers false for a missing folder instead of throwing. A plain file
    // of that name is not taken for a rebase either.
    if (fs::is_directory(dir, ec)) {
      return {true, read_rebase_counter(dir, folder.current),
              read_rebase_counter(dir, folder.total)};
    }
  }
  return {};
}

Expected<GitResult> continue_rebase_blocking(std::string_view repo_path) {
  const Args step = {"rebase", "--continue"};
  // The commits still to pick write what they change.
  auto refusal =
      write_refusal(repo_path, writes_of_paused_steps(repo_path), OverwritingAction::go_on);
  if (!refusal) return git_result_failed(display_command(step), refusal.error());
  if (*refusal) return git_result_failed(display_command(step), std::move(**refusal));
  return continue_paused_step(repo_path, step, ConflictRecheck::after);
}

Expected<AbortOutcome> abort_rebase_blocking(std::string_view repo_path,
                                             const std::vector<std::string>& discard_files) {
  return abort_after_check(repo_path, PausedKind::rebase, {"rebase", "--abort"}, discard_files);
}

// The keys are listed in the order of the blocking function's parameters. Both are text, so the
// compiler would not notice a swap.
void rebase_preflight_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &rebase_preflight_blocking);
}
void rebase_branch_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &rebase_branch_blocking);
}
void rebase_status_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &rebase_status_blocking);
}
void continue_rebase_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &continue_rebase_blocking);
}
// The kind and the git arguments repeat those in abort_rebase_blocking, which is not called here:
// change the two together.
void abort_rebase_entry(CommandCall call, Runtime& rt) {
  abort_entry(std::move(call), rt, PausedKind::rebase, {"rebase", "--abort"});
}

}  // namespace quarvel
