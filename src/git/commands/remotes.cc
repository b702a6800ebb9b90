#include "git/commands/remotes.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "git/commands/commit_ids.h"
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

namespace {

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

// The remotes `git remote` lists; none when the run could not say.
std::optional<std::vector<std::string>> remote_names(std::string_view repo_path) {
  auto remotes = run_git(repo_path, {"remote"});
  if (!remotes || !remotes->success) return std::nullopt;
  std::vector<std::string> names;
  for (auto line : split_lines(remotes->std_out)) {
    if (!trim(line).empty()) names.emplace_back(trim(line));
  }
  return names;
}

// Whether the repository has no remote at all: `git remote` ran and listed none. A run that could
// not say counts as having one, so that git's own failure is classified as before.
bool has_no_remote(std::string_view repo_path) {
  const auto names = remote_names(repo_path);
  return names && names->empty();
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

namespace {

// The commits the last fetch marked for merging (FETCH_HEAD's lines without "not-for-merge"; more
// than one when the branch has several branch.<name>.merge, which the merge of FETCH_HEAD takes
// all of), or none. Sample lines (tabs shown as |):
//   71862b7b...||branch 'main' of /srv/repo
//   4826bb13...|not-for-merge|branch 'topic' of /srv/repo
std::vector<std::string> fetched_for_merge(std::string_view repo_path) {
  std::vector<std::string> heads;
  BoundedRead read = read_regular_file(git_folder_of(repo_path) / "FETCH_HEAD", 1u << 24, true);
  if (read.outcome != BoundedRead::Outcome::ok) return heads;
  for (auto line : split_lines(read.text)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    if (line.substr(tab + 1).starts_with("not-for-merge")) continue;
    heads.emplace_back(line.substr(0, tab));
  }
  return heads;
}

// What merging every one of the heads into HEAD writes: each head's merge, together.
Expected<std::vector<TreeWrite>> writes_of_merging(std::string_view repo_path,
                                                   const std::vector<std::string>& heads) {
  std::vector<TreeWrite> writes;
  for (const auto& head : heads) {
    auto more = writes_of_merge(repo_path, head);
    if (!more) return more;
    writes.insert(writes.end(), more->begin(), more->end());
  }
  return writes;
}

// Whether the branch has tracking information as git's pull counts it: a branch.<name>.merge and
// a branch.<name>.remote to fetch it from (a merge setting alone, as a hand edit may leave it,
// is none). A run that could not say counts as having it.
bool has_tracking_information(std::string_view repo_path, const std::string& branch) {
  for (const char* key : {".merge", ".remote"}) {
    auto set = run_git(repo_path, {"config", "--get", "branch." + branch + key});
    if (set && !set->success) return false;
  }
  return true;
}

// What `git pull` (no arguments, no rebase) prints when its fetch marked nothing for merging, in
// its own words, from the branch and its settings as they are now:
//   You are not currently on a branch.  (a detached HEAD)
//   There is no tracking information for the current branch.  (no branch.<name>.merge, or no
//     branch.<name>.remote to fetch it from: git counts such a merge setting as none)
//   Your configuration specifies to merge with the ref 'refs/heads/dev'
//   from the remote, but no such ref was fetched.  (an upstream gone from its remote)
std::string no_merge_candidates_text(std::string_view repo_path, const std::string& branch) {
  constexpr std::string_view kSpecify =
      "Please specify which branch you want to merge with.\n"
      "See git-pull(1) for details.\n"
      "\n"
      "    git pull <remote> <branch>\n"
      "\n";
  if (branch.empty() || branch == "HEAD")
    return "You are not currently on a branch.\n" + std::string(kSpecify);
  auto merge = run_git(repo_path, {"config", "--get-all", "branch." + branch + ".merge"});
  const std::vector<std::string_view> merged =
      merge && merge->success && has_tracking_information(repo_path, branch)
          ? split_lines(merge->std_out)
          : std::vector<std::string_view>();
  if (merged.empty() || trim(merged.front()).empty()) {
    // git names the remote when there is only one.
    const auto names = remote_names(repo_path);
    const std::string remote_name = names && names->size() == 1 ? names->front() : "<remote>";
    return "There is no tracking information for the current branch.\n" + std::string(kSpecify) +
           "If you wish to set tracking information for this branch you can do so with:\n"
           "\n"
           "    git branch --set-upstream-to=" +
           remote_name + "/<branch> " + branch + "\n\n";
  }
  return "Your configuration specifies to merge with the ref '" + std::string(merged.front()) +
         "'\nfrom the remote, but no such ref was fetched.\n";
}

// git's own pull hands the user's `pull.ff` to its merge, which by itself reads only `merge.ff`:
// the merge run here is given it the same way, so `pull.ff=only` still refuses to make a merge
// commit. None when it is unset or not a value git knows.
std::optional<std::string> pull_ff_option(std::string_view repo_path) {
  auto set = run_git(repo_path, {"config", "--get", "pull.ff"});
  if (!set || !set->success) return std::nullopt;
  std::string value(trim(set->std_out));
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (value == "only") return "--ff-only";
  if (value == "false" || value == "no" || value == "off" || value == "0") return "--no-ff";
  if (value == "true" || value == "yes" || value == "on" || value == "1") return "--ff";
  return std::nullopt;
}

}  // namespace

Json branch_upstream_json(const BranchUpstream& upstream) {
  return Json{{"remote", upstream.remote},
              {"branch", upstream.remote_ref},
              {"trackingRef", upstream.tracking_ref}};
}

Expected<std::optional<BranchUpstream>> branch_upstream(std::string_view repo_path,
                                                        std::string_view branch) {
  // Sample line (U+001F shown as |):
  //   refs/heads/main|refs/remotes/origin/main|origin|refs/heads/main
  // The pattern also matches the refs below a folder of that name; only the branch itself counts.
  const std::string ref = "refs/heads/" + std::string(branch);
  auto run = must_succeed(run_git(
      repo_path,
      {"for-each-ref",
       "--format=%(refname)%1f%(upstream)%1f%(upstream:remotename)%1f%(upstream:remoteref)", ref}));
  if (!run) return std::move(run).take_error();
  for (auto line : split_lines(run->std_out)) {
    const std::vector<std::string_view> fields = split_fields(line);
    if (fields.size() != 4 || fields[0] != ref) continue;
    if (fields[1].empty() || fields[2].empty() || fields[3].empty()) break;
    return std::optional<BranchUpstream>(
        BranchUpstream{std::string(fields[2]), std::string(fields[3]), std::string(fields[1])});
  }
  return std::optional<BranchUpstream>();
}

Expected<std::optional<BranchUpstream>> branch_push_destination(std::string_view repo_path,
                                                                std::string_view branch) {
  auto upstream = branch_upstream(repo_path, branch);
  if (!upstream) return upstream;
  // Sample line (U+001F shown as |): refs/heads/main|refs/remotes/fork/main|fork|
  // The last field, the branch on the remote, is there only where a push refspec of the remote
  // names it (remote.fork.push = refs/heads/*:refs/heads/me/*); else it is the branch's namesake.
  const std::string ref = "refs/heads/" + std::string(branch);
  struct Push {
    std::string tracking;
    std::string remote;
    std::string remote_ref;
  };
  const auto ask = [&](Args args) -> Expected<Push> {
    args.insert(args.end(),
                {"for-each-ref",
                 "--format=%(refname)%1f%(push)%1f%(push:remotename)%1f%(push:remoteref)", ref});
    auto run = must_succeed(run_git(repo_path, args));
    if (!run) return std::move(run).take_error();
    for (auto line : split_lines(run->std_out)) {
      const std::vector<std::string_view> fields = split_fields(line);
      if (fields.size() == 4 && fields[0] == ref) {
        return Push{std::string(fields[1]), std::string(fields[2]),
                    fields[3].empty() ? ref : std::string(fields[3])};
      }
    }
    return Push{};
  };
  auto push = ask({});
  if (!push) return std::move(push).take_error();
  if (push->tracking.empty() && !push->remote.empty()) {
    // git can't name a "simple" push's destination when it goes to another remote than the
    // upstream's, but pushes there as "current" does: to the branch of the same name.
    push = ask({"-c", "push.default=current"});
    if (!push) return std::move(push).take_error();
  }
  if (push->tracking.empty() || push->remote.empty()) return upstream;
  if (*upstream && (*upstream)->tracking_ref == push->tracking) return upstream;
  return std::optional<BranchUpstream>(
      BranchUpstream{std::move(push->remote), std::move(push->remote_ref), push->tracking});
}

Expected<RemoteTip> remote_branch_tip(std::string_view repo_path, const BranchUpstream& upstream) {
  if (auto ok = refuse_option_like(upstream.remote, "remote"); !ok)
    return std::move(ok).take_error();
  const Args ask = {"ls-remote", "--end-of-options", upstream.remote, upstream.remote_ref};
  auto run = run_network(repo_path, ask);
  if (!run) return std::move(run).take_error();
  if (!run->success) {
    return RemoteTip{std::string(), classify_network_failure(repo_path, display_command(ask),
                                                             failure_text(*run), upstream.remote)};
  }
  // Sample line: 5fa575eb...\trefs/heads/main (a pattern matches the ends of longer names too)
  for (auto line : split_lines(run->std_out)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos && trim(line.substr(tab + 1)) == upstream.remote_ref)
      return RemoteTip{std::string(trim(line.substr(0, tab))), std::nullopt};
  }
  return RemoteTip{};
}

Expected<GitResult> push_branch_to_blocking(std::string_view repo_path, std::string_view branch,
                                            const BranchUpstream& upstream,
                                            std::string_view shown_remote) {
  if (auto ok = refuse_option_like(upstream.remote, "remote"); !ok)
    return std::move(ok).take_error();
  const Args args = {"push", upstream.remote, branch_ref(branch) + ":" + upstream.remote_ref};
  return run_push(repo_path, args, shown_remote, Json::object());
}

Expected<GitResult> pull_blocking(std::string_view repo_path) {
  const std::string remote = upstream_or_origin(repo_path);
  auto before = head_output(repo_path);
  if (!before) return std::move(before).take_error();

  // The pull's two steps run apart, so that the working-tree guard can look at what the merge will
  // write once the fetch has brought it, before anything is written: first what `git pull` fetches
  // (the branch's remote, its upstream marked for merging), then the merge of exactly that.
  Args fetch_args = {"fetch"};
  auto fetch = run_network(repo_path, fetch_args);
  if (!fetch) return std::move(fetch).take_error();
  std::vector<std::string> incoming =
      fetch->success ? fetched_for_merge(repo_path) : std::vector<std::string>();
  const std::string branch = branch_or_empty(repo_path);
  // Only a branch without tracking information is retried: one whose upstream is gone from its
  // remote is left to git's pull to explain, never swapped for origin's namesake.
  const bool retried = fetch->success && incoming.empty() && !branch.empty() && branch != "HEAD" &&
                       !has_tracking_information(repo_path, branch);
  if (retried) {
    // A branch without tracking information: its namesake on origin, which becomes its upstream
    // once the merge went through.
    fetch_args = {"fetch", "origin", branch_ref(branch)};
    fetch = run_network(repo_path, fetch_args);
    if (!fetch) return std::move(fetch).take_error();
    if (fetch->success) incoming = fetched_for_merge(repo_path);
  }
  std::string command = display_command(fetch_args);
  if (!fetch->success) {
    return remote_failure(repo_path, command, failure_text(*fetch), remote, kNoRemoteToPullText);
  }
  if (incoming.empty()) {
    // Nothing to merge (a detached HEAD, a branch whose upstream is gone): said in git's pull's
    // words. git's pull is not run to say it, since its own fetch may find what this one did not
    // (the remote moved, the settings changed) and then merge it with no guard asked.
    return remote_failure(repo_path, command, no_merge_candidates_text(repo_path, branch), remote,
                          kNoRemoteToPullText);
  }

  Args merge_args = {"merge", "--no-edit"};
  if (auto ff = pull_ff_option(repo_path)) merge_args.push_back(std::move(*ff));
  merge_args.push_back("FETCH_HEAD");
  const std::string shown = command + " && " + display_command(merge_args);
  auto refusal =
      write_refusal(repo_path, writes_of_merging(repo_path, incoming), OverwritingAction::pull);
  if (!refusal) return git_result_failed(shown, refusal.error());
  if (*refusal) return git_result_failed(shown, std::move(**refusal));
  // As merge_branch's: the user's merge.autoStash never puts the changes back conflicted.
  Args run_args = {"-c", "merge.autoStash=false"};
  run_args.insert(run_args.end(), merge_args.begin(), merge_args.end());
  auto merge = run_git_without_editor(repo_path, run_args);
  if (!merge) return std::move(merge).take_error();
  command = shown;
  if (!merge->success) {
    return conflict_or(repo_path, command, branch_or_empty(repo_path), remote,
                       [&] { return git_result_failed(command, failure_text(*merge)); });
  }
  if (retried) {
    // The branch now follows origin/<branch>; a failure here costs only the tracking.
    (void)run_git(repo_path,
                  {"branch", "--set-upstream-to=origin/" + branch, "--end-of-options", branch});
  }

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
  const PullDone data{
      commits, remote, short_hash(*before), short_hash(*after), from, head_left(repo_path)};
  return git_result_ok(command, to_json(data));
}

Expected<GitResult> push_blocking(std::string_view repo_path) {
  const auto upstream = head_upstream(repo_path);
  const bool had_upstream = upstream.has_value();
  std::string remote = upstream ? *upstream : std::string("origin");
  const std::string branch = branch_or_empty(repo_path);

  // Where the push goes, read before it runs: the undo pushes its revert there and nowhere else.
  // Pushed to another remote than the upstream's (or another branch there), the counts and the
  // commit before are that branch's, so that the undo takes back this push's commits only.
  std::optional<BranchUpstream> destination;
  std::string against = "@{u}";
  if (had_upstream) {
    auto found = branch_push_destination(repo_path, branch);
    if (found) destination = std::move(*found);
    auto followed = branch_upstream(repo_path, branch);
    if (destination && followed && *followed && **followed != *destination) {
      against = destination->tracking_ref;
      constexpr std::string_view kRemotes = "refs/remotes/";
      remote = against.starts_with(kRemotes) ? against.substr(kRemotes.size()) : against;
    }
  }

  std::uint32_t commits = 0;
  std::string before = "no upstream yet";
  std::optional<std::string> before_hash;
  auto tip =
      had_upstream ? run_git(repo_path, {"rev-parse", against}) : Expected<GitOutput>(GitOutput{});
  if (!tip) return std::move(tip).take_error();
  // A branch not pushed to yet on the other remote counts as a branch without an upstream does.
  if (had_upstream && (against == "@{u}" || tip->success)) {
    auto counted = count_output(repo_path, {"rev-list", "--count", against + "..HEAD"});
    if (!counted) return std::move(counted).take_error();
    commits = *counted;
    before = short_hash(tip->std_out);
    if (tip->success) before_hash = std::string(trim(tip->std_out));
  } else {
    // The commits that no remote-tracking branch holds yet.
    auto counted = count_output(repo_path, {"rev-list", "--count", "HEAD", "--not", "--remotes"});
    if (!counted) return std::move(counted).take_error();
    commits = *counted;
  }
  const Args args =
      had_upstream ? Args{"push"} : Args{"push", "--set-upstream", "origin", branch_ref(branch)};

  PushDone data{commits, remote, before, before_hash, had_upstream, {}, {}, std::nullopt};
  if (destination) data.pushed_to = std::move(*destination);
  auto pushed = run_push(repo_path, args, remote, Json::object());
  if (pushed && pushed->outcome == GitOutcome::success) {
    data.after = pushed->data.value("after", std::string());
    data.left = head_left(repo_path);
    pushed->data = to_json(data);
  }
  return pushed;
}

Expected<GitResult> force_push_blocking(std::string_view repo_path) {
  const std::string remote = upstream_or_origin(repo_path);
  auto tip = run_git(repo_path, {"rev-parse", "@{u}"});
  if (!tip) return std::move(tip).take_error();
  const std::string before = tip->std_out;
  auto pushed = run_push(repo_path, {"push", "--force-with-lease"}, remote, Json::object());
  if (pushed && pushed->outcome == GitOutcome::success) {
    pushed->data = to_json(
        ForcePushDone{remote, short_hash(before), pushed->data.value("after", std::string())});
  }
  return pushed;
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
