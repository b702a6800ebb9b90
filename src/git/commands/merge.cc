#include "git/commands/merge.h"

#include <algorithm>

#include "git/commands/conflicts.h"
#include "git/commands/history_steps.h"
#include "git/commands/result_data.h"
#include "git/commands/worktree_guard.h"
#include "git/mod.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {

void write_json(JsonOut& out, const MergePreview& preview) {
  out.begin_object().member("outcome", preview.outcome).member("commits", preview.commits);
  out.key("files");
  write_json(out, preview.files);
  out.member("current_branch", preview.current_branch).end_object();
}

namespace {

// A path as git writes it outside -z output: as it is, or, when it holds a quote, a backslash, a
// control character or (with core.quotePath) a byte past ASCII, in double quotes with C escapes.
std::string unquote_path(std::string_view path) {
  if (path.size() < 2 || path.front() != '"' || path.back() != '"') return std::string(path);
  std::string out;
  const std::string_view body = path.substr(1, path.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '\\' || i + 1 == body.size()) {
      out.push_back(c);
      continue;
    }
    const char e = body[++i];
    if (e >= '0' && e <= '7' && i + 2 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7' &&
        body[i + 2] >= '0' && body[i + 2] <= '7') {
      out.push_back(
          static_cast<char>(((e - '0') << 6) | ((body[i + 1] - '0') << 3) | (body[i + 2] - '0')));
      i += 2;
      continue;
    }
    switch (e) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      default: out.push_back(e); break;  // \" and \\ and anything else stand for themselves
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> parse_merge_tree_conflicts(std::string_view output) {
  std::vector<std::string> files;
  const auto lines = split_lines(output);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) break;  // the messages follow
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view path = line.substr(tab + 1);
    std::string name = unquote_path(path.substr(0, path.find('\t')));
    if (std::find(files.begin(), files.end(), name) == files.end())
      files.push_back(std::move(name));
  }
  return files;
}

namespace {

std::string incoming_range(std::string_view target) { return "HEAD.." + std::string(target); }

// True when HEAD is an ancestor of the target (a commit is its own ancestor).
Expected<bool> head_is_ancestor_of(std::string_view repo_path, std::string_view target) {
  auto out = run_git(repo_path, {"merge-base", "--is-ancestor", "HEAD", std::string(target)});
  if (!out) return std::move(out).take_error();
  return out->success;
}

}  // namespace

Expected<MergePreview> merge_preview_blocking(std::string_view repo_path, std::string_view given) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  auto resolved = branch_target(repo_path, given);
  if (!resolved) return std::move(resolved).take_error();
  const std::string& target = *resolved;
  auto branch = current_branch(repo_path);
  if (!branch) return std::move(branch).take_error();
  auto commits = count_commits(repo_path, incoming_range(target));
  if (!commits) return std::move(commits).take_error();
  MergePreview preview{"", *commits, {}, std::move(branch).value()};

  auto fast_forward = head_is_ancestor_of(repo_path, target);
  if (!fast_forward) return std::move(fast_forward).take_error();
  if (*fast_forward) {
    preview.outcome = "fastForward";
    return preview;
  }
  auto tree = run_git(repo_path, {"merge-tree", "--write-tree", "HEAD", std::string(target)});
  if (!tree) return std::move(tree).take_error();
  if (tree->success) {
    preview.outcome = "clean";
    return preview;
  }
  // merge-tree fails with the conflicted files listed; a failure that lists none is git's own.
  preview.files = parse_merge_tree_conflicts(tree->std_out);
  if (preview.files.empty()) return make_error(failure_text(*tree));
  preview.outcome = "conflict";
  return preview;
}

Expected<GitResult> merge_branch_blocking(std::string_view repo_path, std::string_view given) {
  if (auto ok = check_target(given); !ok) return std::move(ok).take_error();
  auto resolved = branch_target(repo_path, given);
  if (!resolved) return std::move(resolved).take_error();
  const std::string& target = *resolved;
  const Args merge_args = {"merge", "--no-edit", std::string(target)};
  const std::string command = display_command(merge_args);
  std::string branch = branch_or_empty(repo_path);
  auto commits = count_commits(repo_path, incoming_range(target));
  if (!commits) return std::move(commits).take_error();
  auto fast_forward = head_is_ancestor_of(repo_path, target);
  if (!fast_forward) return std::move(fast_forward).take_error();
  // git refuses to write over an untracked file but not over an ignored one, nor over a folder of
  // ignored files where the result holds a file: the guard is asked about the merge's result.
  auto refusal =
      write_refusal(repo_path, writes_of_merge(repo_path, target), OverwritingAction::merge);
  if (!refusal) return git_result_failed(command, refusal.error());
  if (*refusal) return git_result_failed(command, std::move(**refusal));
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();

  // The user's merge.autoStash would stash the uncommitted changes, merge, and put them back with
  // conflicts of their own while git answers success: git's refusal of a merge over them stands.
  Args run_args = {"-c", "merge.autoStash=false"};
  run_args.insert(run_args.end(), merge_args.begin(), merge_args.end());
  auto merge = run_git_without_editor(repo_path, run_args);
  if (!merge) return std::move(merge).take_error();
  if (merge->success) {
    auto after = head_output(repo_path);
    if (!after) return std::move(after).take_error();
    const MergeDone data{
        *commits,          branch, std::string(given), *fast_forward, short_hash(*before),
        short_hash(*after)};
    return git_result_ok(command, to_json(data));
  }
  return conflict_or(repo_path, command, std::move(branch), std::string(given),
                     [&] { return git_result_failed(command, failure_text(*merge)); });
}

// The merge commit git prepared; a failed commit (a hook, say) leaves nothing new unmerged, so the
// list is not asked again. The files the merge stopped on are read before the commit ends it: a
// merge that went on from conflicts is told as one whose conflicts were resolved.
Expected<GitResult> continue_merge_blocking(std::string_view repo_path) {
  auto resolved = conflicted_at_pause(repo_path, PausedKind::merge);
  return continue_paused_step(repo_path, {"commit", "--no-edit"}, ConflictRecheck::none,
                              resolved ? std::move(*resolved) : std::vector<std::string>());
}

Expected<AbortOutcome> abort_merge_blocking(std::string_view repo_path,
                                            const std::vector<std::string>& discard_files) {
  return abort_after_check(repo_path, PausedKind::merge, {"merge", "--abort"}, discard_files);
}

void merge_preview_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &merge_preview_blocking);
}
void merge_branch_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "target"}, &merge_branch_blocking);
}
void continue_merge_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &continue_merge_blocking);
}
void abort_merge_entry(CommandCall call, Runtime& rt) {
  abort_entry(std::move(call), rt, PausedKind::merge, {"merge", "--abort"});
}

}  // namespace quarvel
