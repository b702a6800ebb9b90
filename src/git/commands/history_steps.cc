#include "git/commands/history_steps.h"

#include "git/commands/conflicts.h"
#include "git/mod.h"
#include "util/text.h"

namespace quarvel {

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

Expected<GitResult> continue_paused_step(std::string_view repo_path, const Args& step,
                                         bool recheck_conflicts) {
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
    return git_result_ok(command, {{"branch", branch}, {"after", short_hash(*after)}});
  }
  if (recheck_conflicts) {
    auto again = conflicted_files_blocking(repo_path);
    if (!again) return std::move(again).take_error();
    if (!again->empty()) return git_result_conflict(command, std::move(branch), *again);
  }
  return git_result_failed(command, failure_text(*run));
}

Status run_abort_step(std::string_view repo_path, const Args& step) {
  auto out = run_git(repo_path, step);
  if (!out) return std::move(out).take_error();
  if (!out->success) return make_error(failure_text(*out));
  return ok_status();
}

}  // namespace quarvel
