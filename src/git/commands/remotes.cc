#include "git/commands/remotes.h"

#include <string>

#include "git/commands/commit_ids.h"
#include "git/commands/conflicts.h"
#include "git/commands/history_steps.h"
#include "git/mod.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel {

namespace {

constexpr std::string_view kNoTrackingPhrase = "no tracking information for the current branch";

std::string upstream_or_origin(std::string_view repo_path) {
  auto upstream = head_upstream(repo_path);
  return upstream ? std::move(*upstream) : std::string("origin");
}

Expected<GitOutput> run_network(std::string_view repo_path, const Args& args) {
  return run_git(repo_path, args, std::nullopt, NETWORK_GIT_TIMEOUT_SECS);
}

// The current branch as "push" and "pull" get it: its full ref name. A branch ref may be named
// "--upload-pack=..." in a repository someone else prepared; "refs/heads/..." never reads as an
// option, neither to them nor to the fetch that "pull" starts with its arguments (which an
// "--end-of-options" given to "pull" would not protect). A branch that could not be read stays
// the empty text, and a detached HEAD stays "HEAD", so that git says what it says about those.
std::string branch_ref(std::string_view branch) {
  if (branch.empty() || branch == "HEAD") return std::string(branch);
  return "refs/heads/" + std::string(branch);
}

// Whether the repository has no remote at all: `git remote` ran and listed none. A run that could
// not say counts as having one, so that git's own failure is classified as before.
bool has_no_remote(std::string_view repo_path) {
  auto remotes = run_git(repo_path, {"remote"});
  return remotes && remotes->success && trim(remotes->std_out).empty();
}

// A failed pull or push: the plain no-remote failure when there is nothing to reach, otherwise
// git's text classified.
GitResult remote_failure(std::string_view repo_path, const std::string& command,
                         std::string_view error_text, std::string_view remote,
                         std::string_view no_remote_text) {
  if (has_no_remote(repo_path)) return git_result_failed(command, std::string(no_remote_text));
  return classify_network_failure(repo_path, command, error_text, remote);
}

// The tail of a push: a failure is classified against `remote`; on success the data gets `after`,
// HEAD's short hash.
Expected<GitResult> run_push(std::string_view repo_path, const Args& args, std::string_view remote,
                             Json data) {
  const std::string command = display_command(args);
  auto push = run_network(repo_path, args);
  if (!push) return std::move(push).take_error();
  if (!push->success) {
    return remote_failure(repo_path, command, failure_text(*push), remote, kNoRemoteToPushText);
  }
  auto after = head_output(repo_path);
  if (!after) return std::move(after).take_error();
  data["after"] = short_hash(*after);
  return git_result_ok(command, std::move(data));
}

}  // namespace

Expected<GitResult> pull_blocking(std::string_view repo_path) {
  const std::string remote = upstream_or_origin(repo_path);
  const Args pull_args = {"pull", "--no-rebase"};
  std::string command = display_command(pull_args);
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();

  auto pull = run_network(repo_path, pull_args);
  if (!pull) return std::move(pull).take_error();
  if (!pull->success &&
      to_lower_ascii(pull->std_err).find(kNoTrackingPhrase) != std::string::npos) {
    const std::string branch = branch_or_empty(repo_path);
    const Args retry_args = {"pull", "--no-rebase", "origin", branch_ref(branch)};
    auto retry = run_network(repo_path, retry_args);
    if (!retry) return std::move(retry).take_error();
    if (retry->success) {
      command = display_command(retry_args);
      // The branch now follows origin/<branch>; a failure here costs only the tracking.
      (void)run_git(repo_path,
                    {"branch", "--set-upstream-to=origin/" + branch, "--end-of-options", branch});
    }
    pull = std::move(retry);
  }

  if (pull->success) {
    auto after = head_output(repo_path);
    if (!after) return std::move(after).take_error();
    const std::string from(trim(*before));
    const std::string to(trim(*after));
    std::uint32_t commits = 0;
    if (from != to) {
      auto counted =
          count_output(repo_path, {"rev-list", "--count", "--end-of-options", from + ".." + to});
      if (!counted) return std::move(counted).take_error();
      commits = *counted;
    }
    Json data = {
        {"commits", commits},          {"remote", remote},   {"before", short_hash(*before)},
        {"after", short_hash(*after)}, {"beforeHash", from}, {"left", head_left_json(repo_path)}};
    return git_result_ok(command, std::move(data));
  }
  return conflict_or(repo_path, command, branch_or_empty(repo_path), remote, [&] {
    return remote_failure(repo_path, command, failure_text(*pull), remote, kNoRemoteToPullText);
  });
}

Expected<GitResult> push_blocking(std::string_view repo_path) {
  const auto upstream = head_upstream(repo_path);
  const bool had_upstream = upstream.has_value();
  const std::string remote = upstream ? *upstream : std::string("origin");

  std::uint32_t commits = 0;
  std::string before = "no upstream yet";
  Json before_hash = nullptr;
  if (had_upstream) {
    auto counted = count_output(repo_path, {"rev-list", "--count", "@{u}..HEAD"});
    if (!counted) return std::move(counted).take_error();
    commits = *counted;
    auto tip = run_git(repo_path, {"rev-parse", "@{u}"});
    if (!tip) return std::move(tip).take_error();
    before = short_hash(tip->std_out);
    if (tip->success) before_hash = std::string(trim(tip->std_out));
  } else {
    // The commits that no remote-tracking branch holds yet.
    auto counted = count_output(repo_path, {"rev-list", "--count", "HEAD", "--not", "--remotes"});
    if (!counted) return std::move(counted).take_error();
    commits = *counted;
  }
  const std::string branch = branch_or_empty(repo_path);
  const Args args =
      had_upstream ? Args{"push"} : Args{"push", "--set-upstream", "origin", branch_ref(branch)};

  Json data = {{"commits", commits},
               {"remote", remote},
               {"before", before},
               {"beforeHash", before_hash},
               {"hadUpstream", had_upstream}};
  auto pushed = run_push(repo_path, args, remote, std::move(data));
  if (pushed && pushed->outcome == GitOutcome::success)
    pushed->data["left"] = head_left_json(repo_path);
  return pushed;
}

Expected<GitResult> force_push_blocking(std::string_view repo_path) {
  const std::string remote = upstream_or_origin(repo_path);
  auto tip = run_git(repo_path, {"rev-parse", "@{u}"});
  if (!tip) return std::move(tip).take_error();
  const std::string before = tip->std_out;
  Json data = {{"remote", remote}, {"before", short_hash(before)}};
  return run_push(repo_path, {"push", "--force-with-lease"}, remote, std::move(data));
}

void pull_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &pull_blocking);
}
void push_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &push_blocking);
}
void force_push_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &force_push_blocking);
}

}  // namespace quarvel
