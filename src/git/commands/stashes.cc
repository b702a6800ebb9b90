#include "git/commands/stashes.h"

#include <algorithm>

#include "git/commands/entry_shapes.h"
#include "git/commands/history_steps.h"
#include "git/commands/result_data.h"
#include "git/commands/working_tree.h"
#include "git/commands/worktree_guard.h"
#include "git/paths.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {
namespace {

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

// Why applying the entry a revision names must not run, or none: the working-tree guard's text for
// every path the entry writes, both parts (the changes git merges in from the entry's base, which
// write over an ignored file in their place without a word, and the untracked part, which git
// writes only after the rest, failing half-applied when one of its files is there). A revision
// that names no commit is left to git, which refuses it. Error: the runner's or git's text.
Expected<std::optional<std::string>> stash_obstacle(std::string_view repo_path,
                                                    std::string_view revision) {
  auto commit = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                                    std::string(revision) + "^{commit}"});
  if (!commit) return std::move(commit).take_error();
  if (!commit->success) return std::optional<std::string>();
  const std::string hash(trim(commit->std_out));
  return write_refusal(repo_path, writes_of_stash(repo_path, hash), OverwritingAction::stash);
}

// The answer of an apply or a pop that git ran: a stop on conflicts answers a conflict with the
// unmerged files and the entry as its target (the entry stays in the list), as a merge does; any
// other failure is git's text.
Expected<GitResult> applied_answer(std::string_view repo_path, std::string command,
                                   const GitOutput& run, std::string_view stash_ref, Json data) {
  if (run.success) return git_result_ok(std::move(command), std::move(data));
  return conflict_or(repo_path, command, branch_or_empty(repo_path), std::string(stash_ref),
                     [&] { return git_result_failed(command, failure_text(run)); });
}

// Runs `git stash <word> <ref>` for one chosen entry; an apply or a pop only while stash_obstacle
// names nothing.
Expected<GitResult> stash_ref_action(std::string_view repo_path, std::string_view word,
                                     std::string_view stash_ref) {
  if (auto refused = refuse_option_like(stash_ref, "stash reference"); !refused) {
    return std::move(refused).take_error();
  }
  const Args args = {"stash", std::string(word), std::string(stash_ref)};
  std::string command = display_command(args);
  if (word != "drop") {
    auto obstacle = stash_obstacle(repo_path, stash_ref);
    if (!obstacle) return git_result_failed(std::move(command), obstacle.error());
    if (*obstacle) return git_result_failed(std::move(command), std::move(**obstacle));
  }
  auto run = run_git(repo_path, args);
  if (!run) return std::move(run).take_error();
  if (word == "drop") {
    if (!run->success) return git_result_failed(std::move(command), failure_text(*run));
    return git_result_ok(std::move(command), to_json(StashNamed{std::string(stash_ref)}));
  }
  return applied_answer(repo_path, std::move(command), *run, stash_ref,
                        to_json(StashNamed{std::string(stash_ref)}));
}

}  // namespace

void write_json(JsonOut& out, const StashEntry& entry) {
  out.begin_object()
      .member("stash_ref", entry.stash_ref)
      .member("message", entry.message)
      .key("branch")
      .opt_str(entry.branch)
      .member("date", entry.date)
      .end_object();
}

std::optional<std::string> stash_subject_branch(std::string_view subject) {
  std::string_view rest;
  if (subject.starts_with("WIP on ")) {
    rest = subject.substr(7);
  } else if (subject.starts_with("On ")) {
    rest = subject.substr(3);
  } else {
    return std::nullopt;
  }
  const std::string_view name = trim(rest.substr(0, rest.find(':')));
  // git's word for a stash made on a detached HEAD names no branch.
  if (name.empty() || name == kStashNoBranch) return std::nullopt;
  return std::string(name);
}

// Sample line (fields separated by U+001F, shown here as |):
//   stash@{0}|3 minutes ago|WIP on main: 1a2b3c4 fix login
// The subject comes last and takes the rest of the line: a label may hold U+001F itself.
std::optional<StashEntry> parse_stash_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_fields(line, 3);
  if (fields.size() < 3) return std::nullopt;
  return StashEntry{std::string(fields[0]), std::string(fields[2]), stash_subject_branch(fields[2]),
                    std::string(fields[1])};
}

namespace {

// The newest stash entry's commit, or the empty text when there is none.
Expected<std::string> stash_tip(std::string_view repo_path) {
  auto out = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "refs/stash"});
  if (!out) return std::move(out).take_error();
  return std::string(trim(out->std_out));
}

}  // namespace

Expected<GitResult> stash_blocking(std::string_view repo_path,
                                   const std::optional<std::string>& message,
                                   const std::optional<std::vector<std::string>>& paths) {
  const bool with_paths = paths && !paths->empty();
  // The page's paths are relative to the top of the working tree, as status prints them: the
  // stash runs there, so a subfolder opened as the repository stashes the same files. Each path
  // passes the check of every per-file command before anything runs.
  std::string folder(repo_path);
  if (with_paths) {
    for (const auto& path : *paths) {
      auto checked = check_worktree_path(path);
      if (!checked) return std::move(checked).take_error();
    }
    auto top = worktree_top_level(repo_path);
    if (!top) return std::move(top).take_error();
    for (const auto& path : *paths) {
      if (auto exact = refuse_lossy_name(*top, path); !exact) return std::move(exact).take_error();
      auto on_disk = worktree_file_on_disk(WorktreePath{*top, path});
      if (!on_disk) return std::move(on_disk).take_error();
    }
    folder = std::move(top).value();
  }

  auto status = run_git(folder, {"status", "--porcelain"});
  if (!status) return std::move(status).take_error();
  std::size_t changed = 0;
  std::size_t tracked = 0;
  for (auto line : split_lines(status->std_out)) {
    if (line.empty()) continue;
    ++changed;
    if (!line.starts_with("??")) ++tracked;
  }

  Args args = {"stash", "push"};
  if (message) {
    const std::string_view label = trim(*message);
    if (!label.empty()) {
      args.emplace_back("-m");
      args.emplace_back(label);
    }
  }
  if (with_paths) {
    args.emplace_back("--include-untracked");
    args.emplace_back("--");
    args.insert(args.end(), paths->begin(), paths->end());
  }
  std::string command = display_command(args);
  // The stash puts HEAD's version back where the stashed changes were: a folder standing where HEAD
  // has a tracked file (a file the user replaced by a folder of new files) would go with what it
  // holds, and so would an ignored file where HEAD has one the index no longer holds.
  auto refusal =
      write_refusal(folder, writes_of_reset(folder, "HEAD", true, with_paths ? &*paths : nullptr),
                    OverwritingAction::save_stash);
  if (!refusal || *refusal) {
    GitResult failed =
        git_result_failed(std::move(command), refusal ? std::move(**refusal) : refusal.error());
    failed.data = to_json(StashNotMade{false, std::nullopt});
    return failed;
  }
  // Whether git made an entry is read from the stash ref itself, before and after: git says "No
  // local changes to save" and succeeds when it finds nothing it stashes (chosen paths without
  // changes, only a submodule's changes), and may fail after the entry was made.
  auto tip_before = stash_tip(folder);
  if (!tip_before) return std::move(tip_before).take_error();
  // Chosen paths are names, never patterns: "*.txt" or "f[1].txt" stash that one file only.
  auto run = run_git(folder, with_paths ? literal_paths(args) : args);
  if (!run) return std::move(run).take_error();
  auto tip_after = stash_tip(folder);
  if (!tip_after) return std::move(tip_after).take_error();
  const bool made = !tip_after->empty() && *tip_after != *tip_before;
  const auto answer_failed = [&](std::string text) {
    GitResult failed = git_result_failed(std::move(command), std::move(text));
    failed.data = to_json(StashNotMade{made, made ? std::optional(*tip_after) : std::nullopt});
    return failed;
  };
  if (!run->success) return answer_failed(failure_text(*run));
  if (!made && with_paths) {
    // Chosen paths without changes: an undo of this stash would pop someone else's entry.
    std::string said(trim(run->std_err.empty() ? run->std_out : run->std_err));
    return answer_failed(said.empty() ? std::string(kNothingToStashText) : std::move(said));
  }
  if (!made && changed > 0 && tracked == 0) {
    // Only untracked files, which a stash without chosen paths leaves where they are: a success
    // would say "working directory clean" while they stay.
    return answer_failed(std::string(kOnlyUntrackedToStashText));
  }

  // Nothing git would stash (a clean tree, only a submodule's changes): no file was stashed.
  if (!made) tracked = 0;
  StashMade data{made,
                 made ? std::optional(*tip_after) : std::nullopt,
                 with_paths ? paths->size() : tracked,
                 std::to_string(changed) + " changed file" + plural(changed),
                 std::string(),
                 std::nullopt,
                 std::nullopt};
  if (with_paths) data.taken = *paths;
  // What the stash left is read from the working tree once it ran: the files not chosen, and the
  // untracked ones a stash without chosen paths keeps where they are. Without that answer the
  // count is worked out from what was taken: those untracked files are never a clean tree.
  std::size_t left = 0;
  if (auto remaining = status_blocking(folder)) {
    std::vector<std::string> names;
    for (auto& file : *remaining) {
      if (std::find(names.begin(), names.end(), file.path) == names.end())
        names.push_back(std::move(file.path));
    }
    left = names.size();
    data.still_changed = std::move(names);
  } else if (const std::size_t taken = with_paths ? paths->size() : tracked; changed > taken) {
    left = changed - taken;
  }
  data.after = left > 0 ? std::to_string(left) + " file" + plural(left) + " still changed"
                        : std::string("working directory clean");
  return git_result_ok(std::move(command), to_json(data));
}

Expected<GitResult> stash_pop_blocking(std::string_view repo_path) {
  const Args args = {"stash", "pop"};
  std::string command = display_command(args);
  auto obstacle = stash_obstacle(repo_path, "refs/stash");
  if (!obstacle) return git_result_failed(std::move(command), obstacle.error());
  if (*obstacle) return git_result_failed(std::move(command), std::move(**obstacle));
  auto run = run_git(repo_path, args);
  if (!run) return std::move(run).take_error();
  return applied_answer(repo_path, std::move(command), *run, "stash@{0}", Json::object());
}

Expected<GitResult> pop_stash_blocking(std::string_view repo_path, std::string_view stash_ref) {
  return stash_ref_action(repo_path, "pop", stash_ref);
}

Expected<GitResult> apply_stash_blocking(std::string_view repo_path, std::string_view stash_ref) {
  return stash_ref_action(repo_path, "apply", stash_ref);
}

Expected<GitResult> drop_stash_blocking(std::string_view repo_path, std::string_view stash_ref) {
  return stash_ref_action(repo_path, "drop", stash_ref);
}

namespace {

// The place and the commit of each entry. Sample line: stash@{1} 1f2e3d4c5b6a...
const Args kStashPlacesArgs = {"stash", "list", "--format=%gd %H"};

}  // namespace

Expected<std::optional<std::string>> stash_ref_of_commit(std::string_view repo_path,
                                                         std::string_view commit) {
  auto run = must_succeed(run_git(repo_path, kStashPlacesArgs));
  if (!run) return std::move(run).take_error();
  // Only a full hash of the list can match: a text that is none matches no entry.
  for (auto line : split_lines(run->std_out)) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    if (to_lower_ascii(trim(line.substr(space + 1))) == to_lower_ascii(commit)) {
      return std::optional<std::string>(std::string(line.substr(0, space)));
    }
  }
  return std::optional<std::string>();
}

Expected<GitResult> pop_stash_commit_blocking(std::string_view repo_path, std::string_view commit) {
  // Without a pop, the result shows the queries that ran: they found nothing to pop.
  std::string queries = display_command(kStashPlacesArgs);
  auto ref = stash_ref_of_commit(repo_path, commit);
  if (!ref) return std::move(ref).take_error();
  if (!*ref) return git_result_failed(std::move(queries), std::string(kStashGoneText));
  // The entry's place in the list moves when another stash is made or dropped: it is read again
  // right before the pop, and the pop is refused when the place holds another entry by then.
  const Args recheck = {"rev-parse", "--verify", "--quiet", **ref};
  auto now = run_git(repo_path, recheck);
  if (!now) return std::move(now).take_error();
  if (!now->success || to_lower_ascii(trim(now->std_out)) != to_lower_ascii(commit)) {
    return git_result_failed(std::move(queries) + " && " + display_command(recheck),
                             std::string(kStashMovedText));
  }
  return stash_ref_action(repo_path, "pop", **ref);
}

Expected<std::vector<StashEntry>> list_stashes_blocking(std::string_view repo_path) {
  // The messages in UTF-8, whatever i18n.logOutputEncoding says.
  auto run = must_succeed(
      run_git(repo_path, {"stash", "list", "--encoding=UTF-8", std::string(kStashListFormat)}));
  if (!run) return std::move(run).take_error();
  std::vector<StashEntry> entries;
  for (auto line : split_lines(run->std_out)) {
    if (line.empty()) continue;
    if (auto entry = parse_stash_line(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

namespace {

using RefAction = Expected<GitResult> (*)(std::string_view, std::string_view);

void stash_ref_entry(CommandCall call, Runtime& rt, RefAction action) {
  text_args_entry(std::move(call), rt, {"repoPath", "stashRef"}, action);
}

}  // namespace

void stash_entry(CommandCall call, Runtime& rt) {
  constexpr ArgRow kRow{TextArg{"repoPath"}, OptionalTextArg{"message"},
                        OptionalTextListArg{"paths"}};
  row_entry(std::move(call), rt, kRow, &stash_blocking);
}

void stash_pop_entry(CommandCall call, Runtime& rt) {
  repo_entry(std::move(call), rt,
             [](const std::string& repo_path) { return stash_pop_blocking(repo_path); });
}

void pop_stash_entry(CommandCall call, Runtime& rt) {
  stash_ref_entry(std::move(call), rt, &pop_stash_blocking);
}

void apply_stash_entry(CommandCall call, Runtime& rt) {
  stash_ref_entry(std::move(call), rt, &apply_stash_blocking);
}

void drop_stash_entry(CommandCall call, Runtime& rt) {
  stash_ref_entry(std::move(call), rt, &drop_stash_blocking);
}

void list_stashes_entry(CommandCall call, Runtime& rt) {
  repo_entry(std::move(call), rt,
             [](const std::string& repo_path) { return list_stashes_blocking(repo_path); });
}

}  // namespace quarvel
