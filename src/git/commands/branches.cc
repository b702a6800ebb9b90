#include "git/commands/branches.h"

#include "git/commands/commit_ids.h"
#include "git/commands/entry_shapes.h"
#include "git/commands/result_data.h"
#include "git/commands/worktree_guard.h"
#include "git/log_entry.h"
#include "git/mod.h"
#include "git/runner.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {
namespace {

// The checkout that switches: "--" ends the revision, so git never reads the name as a path (which
// would overwrite that file's local changes). git refuses to write over an untracked file on its
// own, but writes over an ignored one (or a folder of them) without a word unless told not to.
Args checkout_args(std::string_view revision) {
  return {"checkout", "--no-overwrite-ignore", std::string(revision), "--"};
}

// Why checking `revision` out must not run now, or none: the working-tree guard's text for what the
// switch from HEAD writes (git's checkout refuses untracked files and, told so, ignored ones in the
// way, in words that call an ignored file untracked; the guard names them as every other command
// does, and also what git would take with a folder). A revision git would read as a remote's branch
// of that name (the checkout makes the local branch from it) is that branch; one that names nothing
// is left to git. Error: the runner's or git's text.
Expected<std::optional<std::string>> checkout_refusal(std::string_view repo_path,
                                                      std::string_view revision) {
  std::string target(revision);
  auto commit = run_git(
      repo_path, {"rev-parse", "--verify", "--quiet", "--end-of-options", target + "^{commit}"});
  if (!commit) return std::move(commit).take_error();
  if (!commit->success) {
    auto remote = run_git(repo_path, {"for-each-ref", "--format=%(objectname)",
                                      "refs/remotes/*/" + std::string(revision)});
    if (!remote) return std::move(remote).take_error();
    const auto lines = split_lines(trim(remote->std_out));
    if (!remote->success || lines.size() != 1 || lines[0].empty())
      return std::optional<std::string>();
    target = std::string(lines[0]);
  }
  return write_refusal(repo_path, writes_of_checkout(repo_path, target),
                       OverwritingAction::switch_branch);
}

Status refuse_names(std::string_view name, std::string_view start_point) {
  if (auto refused = refuse_option_like(name, "branch name"); !refused) return refused;
  return refuse_option_like(start_point, "start point");
}

// The branch is named exactly as written: git would read "@{-1}" (and "@{-N}" generally) as the
// branch checked out N switches ago, so that "checkout -b" makes a branch of another name than the
// answer says and "branch -d" deletes that other branch. A name git's ref rules refuse as written
// is refused before anything runs.
Status refuse_unwritable_branch_name(std::string_view repo_path, std::string_view name) {
  auto format = run_git(repo_path, {"check-ref-format", "refs/heads/" + std::string(name)});
  if (!format) return std::move(format).take_error();
  if (!format->success)
    return make_error("'" + std::string(name) + "' is not a valid branch name.");
  return ok_status();
}

// The commits only HEAD reaches (made on a detached HEAD, or replayed by a rebase left half way),
// which a switch away leaves to the reflog alone: how many, and the newest few as
// {"hash", "subject"} (the short hash, the subject cut as the graph cuts it). None when HEAD is
// on a branch or reaches nothing of its own.
constexpr std::size_t kLeftListed = 5;
struct LeftBehind {
  std::string head;  // HEAD's full hash
  std::uint32_t count = 0;
  std::vector<LeftCommit> commits;
};

Expected<std::optional<LeftBehind>> commits_left_behind(std::string_view repo_path) {
  auto head = run_git(repo_path, {"rev-parse", "HEAD", "--symbolic-full-name", "HEAD"});
  if (!head) return std::move(head).take_error();
  const std::vector<std::string_view> lines = split_lines(head->std_out);
  if (!head->success || lines.size() < 2 || lines[1] != "HEAD") return std::optional<LeftBehind>{};
  const Args only_head = {"HEAD", "--not", "--branches", "--tags", "--remotes", "--"};
  Args count = {"rev-list", "--count"};
  count.insert(count.end(), only_head.begin(), only_head.end());
  auto counted = must_succeed(run_git(repo_path, count));
  if (!counted) return std::move(counted).take_error();
  LeftBehind left{std::string(lines[0]), parse_count(trim(counted->std_out)), {}};
  if (left.count == 0) return std::optional<LeftBehind>{};
  Args listed = {"log", "--no-show-signature", "--encoding=UTF-8",
                 "--max-count=" + std::to_string(kLeftListed),
                 "--format=%h%x00%<(" + std::to_string(kMaxSubjectColumns) + ",trunc)%s"};
  listed.insert(listed.end(), only_head.begin(), only_head.end());
  auto logged = must_succeed(run_git(repo_path, listed));
  if (!logged) return std::move(logged).take_error();
  for (std::string_view line : split_lines(logged->std_out)) {
    const auto parts = split_once(line, std::string_view("\0", 1));
    if (!parts) continue;
    std::string_view subject = parts->second;
    while (!subject.empty() && subject.back() == ' ') subject.remove_suffix(1);
    left.commits.push_back({std::string(parts->first), std::string(subject)});
  }
  return std::optional<LeftBehind>{std::move(left)};
}

// What a switch that would leave such commits says before it runs: which, and how to keep them.
std::string left_behind_text(std::string_view branch, const LeftBehind& left) {
  const bool one = left.count == 1;
  std::string text = "switching to " + std::string(branch) + " would leave " +
                     std::to_string(left.count) + (one ? " commit" : " commits") +
                     " that no branch, tag or remote-tracking branch holds:";
  for (const LeftCommit& commit : left.commits) {
    text += " " + commit.hash + " \"" + commit.subject + "\"";
  }
  if (left.count > left.commits.size())
    text += " and " + std::to_string(left.count - left.commits.size()) + " more";
  text += ". to keep " + std::string(one ? "it" : "them") +
          ", make a branch on it first: git branch NAME " + left.commits.front().hash +
          ". to leave " + (one ? "it" : "them") + ", confirm the switch (the reflog keeps " +
          (one ? "it" : "them") + " for a while).";
  return text;
}

// What a creation at another start point that would leave such commits says before it runs.
std::string left_behind_by_creation_text(std::string_view name, std::string_view start_point,
                                         const LeftBehind& left) {
  const bool one = left.count == 1;
  std::string text = "creating " + std::string(name) + " from " + std::string(start_point) +
                     " would leave " + std::to_string(left.count) + (one ? " commit" : " commits") +
                     " that no branch, tag or remote-tracking branch holds:";
  for (const LeftCommit& commit : left.commits) {
    text += " " + commit.hash + " \"" + commit.subject + "\"";
  }
  if (left.count > left.commits.size())
    text += " and " + std::to_string(left.count - left.commits.size()) + " more";
  const std::string it = one ? "it" : "them";
  text += ". to keep " + it + ", make a branch on it first: git branch NAME " +
          left.commits.front().hash + ". to leave " + it +
          ", switch away first and confirm (the reflog keeps " + it + " for a while).";
  return text;
}

// The commits only HEAD holds that checking out a new branch at `start_point` would leave, or
// none: none when HEAD is on a branch, holds nothing of its own, or is where the start point is or
// below it (the new branch then holds them). A start point git can't resolve leaves the answer to
// the checkout.
Expected<std::optional<LeftBehind>> left_by_creation(std::string_view repo_path,
                                                     std::string_view start_point) {
  auto left = commits_left_behind(repo_path);
  if (!left || !*left) return left;
  auto start = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                                   std::string(start_point) + "^{commit}"});
  if (!start) return std::move(start).take_error();
  if (!start->success) return std::optional<LeftBehind>{};
  auto below = run_git(
      repo_path, {"merge-base", "--is-ancestor", (*left)->head, std::string(trim(start->std_out))});
  if (!below) return std::move(below).take_error();
  if (below->success) return std::optional<LeftBehind>{};
  return left;
}

}  // namespace

void write_json(JsonOut& out, const BranchInfo& branch) {
  out.begin_object()
      .member("name", branch.name)
      .member("is_current", branch.is_current)
      .key("upstream")
      .opt_str(branch.upstream)
      .member("ahead", branch.ahead)
      .member("behind", branch.behind)
      .member("upstream_gone", branch.upstream_gone)
      .end_object();
}

void parse_branch_track(std::string_view track, BranchInfo& branch) {
  while (!track.empty()) {
    const std::size_t comma = track.find(',');
    const std::string_view part = trim(track.substr(0, comma));
    track = comma == std::string_view::npos ? std::string_view{} : track.substr(comma + 1);
    if (part.starts_with("ahead ")) {
      branch.ahead = parse_count(trim(part.substr(6)));
    } else if (part.starts_with("behind ")) {
      branch.behind = parse_count(trim(part.substr(7)));
    } else if (part == "gone") {
      branch.upstream_gone = true;
    }
  }
}

// Sample lines (fields separated by U+001F, shown here as |):
//   *|main|origin/main|ahead 2, behind 1
//    |feature/login||
//    |old|origin/old|gone
std::optional<BranchInfo> parse_branch_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_fields(line);
  if (fields.size() < 2) return std::nullopt;
  BranchInfo branch;
  branch.name = std::string(fields[1]);
  branch.is_current = fields[0] == "*";
  const std::string_view upstream = fields.size() > 2 ? trim(fields[2]) : std::string_view{};
  if (upstream.empty()) return branch;
  branch.upstream = std::string(upstream);
  if (fields.size() > 3) parse_branch_track(fields[3], branch);
  return branch;
}

Expected<std::vector<BranchInfo>> list_branches_blocking(std::string_view repo_path) {
  auto run = must_succeed(
      run_git(repo_path, {"for-each-ref", "refs/heads", std::string(kBranchListFormat)}));
  if (!run) return std::move(run).take_error();
  std::vector<BranchInfo> branches;
  for (auto line : split_lines(run->std_out)) {
    if (line.empty()) continue;
    if (auto branch = parse_branch_line(line)) branches.push_back(std::move(*branch));
  }
  return branches;
}

Expected<GitResult> switch_branch_blocking(std::string_view repo_path, std::string_view branch,
                                           std::optional<std::string> leave_head) {
  if (auto refused = refuse_option_like(branch, "branch name"); !refused) {
    return std::move(refused).take_error();
  }
  const Args args = checkout_args(branch);
  std::string command = display_command(args);
  // Commits only HEAD holds are left to the reflog by the switch: it runs only once the user has
  // seen them and agreed, for the HEAD they saw (a commit made since is asked about again).
  auto left = commits_left_behind(repo_path);
  if (!left) return std::move(left).take_error();
  if (*left && leave_head != (*left)->head) {
    GitResult refused = git_result_failed(std::move(command), left_behind_text(branch, **left));
    refused.data = to_json(SwitchRefused{(*left)->commits, (*left)->count, (*left)->head});
    return refused;
  }
  auto current = current_branch(repo_path);
  const std::string before = current ? std::move(current).value() : std::string("unknown");

  auto status = run_git(repo_path, {"status", "--porcelain"});
  if (!status) return std::move(status).take_error();
  if (!status->success) return git_result_failed(std::move(command), failure_text(*status));
  std::uint64_t changed = 0;
  for (auto line : split_lines(status->std_out)) {
    if (!line.empty()) ++changed;
  }

  auto refusal = checkout_refusal(repo_path, branch);
  if (!refusal) return git_result_failed(std::move(command), refusal.error());
  if (*refusal) return git_result_failed(std::move(command), std::move(**refusal));
  auto run = run_git(repo_path, args);
  if (!run) return std::move(run).take_error();
  if (!run->success) return git_result_failed(std::move(command), failure_text(*run));
  const SwitchDone data{std::string(branch), before, std::string(branch), changed,
                        head_left(repo_path)};
  return git_result_ok(std::move(command), to_json(data));
}

Expected<GitResult> create_branch_blocking(std::string_view repo_path, std::string_view name,
                                           std::string_view start_point) {
  if (auto refused = refuse_names(name, start_point); !refused) {
    return std::move(refused).take_error();
  }
  const Args args = {"checkout",        "--no-overwrite-ignore",  "-b",
                     std::string(name), std::string(start_point), "--"};
  std::string command = display_command(args);
  if (auto refused = refuse_unwritable_branch_name(repo_path, name); !refused) {
    return git_result_failed(std::move(command), refused.error());
  }
  // A new branch elsewhere moves HEAD off commits only it holds, as a switch does: they are named
  // instead, with the ways to keep them.
  auto left = left_by_creation(repo_path, start_point);
  if (!left) return git_result_failed(std::move(command), left.error());
  if (*left) {
    GitResult refused = git_result_failed(std::move(command),
                                          left_behind_by_creation_text(name, start_point, **left));
    refused.data = to_json(SwitchRefused{(*left)->commits, (*left)->count, (*left)->head});
    return refused;
  }
  auto refusal = checkout_refusal(repo_path, start_point);
  if (!refusal) return git_result_failed(std::move(command), refusal.error());
  if (*refusal) return git_result_failed(std::move(command), std::move(**refusal));
  auto run = run_git(repo_path, args);
  if (!run) return std::move(run).take_error();
  if (!run->success) return git_result_failed(std::move(command), failure_text(*run));
  const BranchCreated data{std::string(name), std::string(start_point), std::string(name),
                           std::string(start_point), head_left(repo_path)};
  return git_result_ok(std::move(command), to_json(data));
}

std::string own_commits_text(std::string_view name, std::uint32_t own) {
  return std::string(name) + " already has " + std::to_string(own) + " commit" +
         (own == 1 ? "" : "s") + " of its own. switch away instead of undoing its creation.";
}

Expected<GitResult> undo_create_branch_blocking(std::string_view repo_path, std::string_view name,
                                                std::string_view start_point) {
  if (auto refused = refuse_names(name, start_point); !refused) {
    return std::move(refused).take_error();
  }
  const Args checkout = checkout_args(start_point);
  const Args remove = {"branch", "-d", std::string(name)};
  std::string command = display_command(checkout) + " && " + display_command(remove);
  if (auto refused = refuse_unwritable_branch_name(repo_path, name); !refused) {
    return git_result_failed(std::move(command), refused.error());
  }

  const std::string range = std::string(start_point) + ".." + std::string(name);
  auto count_run = run_git(repo_path, {"rev-list", "--count", range, "--"});
  if (!count_run) return std::move(count_run).take_error();
  // An unknown name or start point: nothing to count is no licence to switch.
  if (!count_run->success) return git_result_failed(std::move(command), failure_text(*count_run));
  const std::uint32_t own = parse_count(trim(count_run->std_out));
  if (own > 0) return git_result_failed(std::move(command), own_commits_text(name, own));

  auto refusal = checkout_refusal(repo_path, start_point);
  if (!refusal) return git_result_failed(std::move(command), refusal.error());
  if (*refusal) return git_result_failed(std::move(command), std::move(**refusal));
  auto switched = run_git(repo_path, checkout);
  if (!switched) return std::move(switched).take_error();
  if (!switched->success) return git_result_failed(std::move(command), failure_text(*switched));
  auto removed = run_git(repo_path, remove);
  if (!removed) return std::move(removed).take_error();
  if (!removed->success) return git_result_failed(std::move(command), failure_text(*removed));
  const BranchUncreated data{std::string(start_point), std::string(name)};
  return git_result_ok(std::move(command), to_json(data));
}

void list_branches_entry(CommandCall call, Runtime& rt) {
  repo_entry(std::move(call), rt,
             [](const std::string& repo_path) { return list_branches_blocking(repo_path); });
}

void switch_branch_entry(CommandCall call, Runtime& rt) {
  constexpr ArgRow kRow{TextArg{"repoPath"}, TextArg{"branch"}, OptionalTextArg{"leaveHead"}};
  row_entry(std::move(call), rt, kRow, &switch_branch_blocking);
}
void create_branch_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "name", "startPoint"}, &create_branch_blocking);
}
void undo_create_branch_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "name", "startPoint"},
                  &undo_create_branch_blocking);
}

}  // namespace quarvel
