// The remote operations: pull (always a merge, never a rebase), push (publishing a branch without an
// upstream to origin), and force push with a lease.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/commands/results.h"
#include "util/expected.h"

namespace quarvel {

// The plain failures of a pull or push in a repository that has no remote at all (git's own text
// names "origin" as unreachable, which reads as a network failure).
inline constexpr std::string_view kNoRemoteToPullText =
    "this repository has no remote to pull from. add one (git remote add origin <url>), then pull "
    "again.";
inline constexpr std::string_view kNoRemoteToPushText =
    "this repository has no remote to push to. add one (git remote add origin <url>), then push "
    "again.";

// A pull as `git pull --no-rebase` makes it, in its two steps: `git fetch`, then `git merge --no-edit
// FETCH_HEAD` of the commit the fetch marked for merging (the upstream); between them the
// working-tree guard refuses, before anything is written, a merge that would write over a file git
// does not hold. A branch without tracking information fetches `origin refs/heads/<branch>` instead,
// and on success gets origin/<branch> as its upstream. Where the fetch marks nothing (a detached
// HEAD, an upstream that is gone), nothing is merged: the failure, shown as the fetch that ran,
// says why in git's pull's own words (no second pull runs, which could merge unguarded what a
// remote moved in the meantime brings).
// Conflicts leave the merge in progress and answer a conflict whose target is the remote; other
// failures are classified as authentication, network, rejected or plain; in a repository without
// any remote the failure is the plain kNoRemoteToPullText. Errors: a runner error
// of one of its runs, a failing conflict query.
Expected<GitResult> pull_blocking(std::string_view repo_path);

// `git push`, or `git push --set-upstream origin <branch>` for a branch without an upstream.
// Failures are classified (kNoRemoteToPushText without any remote); a push never reports a
// conflict. A push to an upstream answers, beside the counts, `pushedTo` (branch_upstream_json):
// where it went, as the undo of the push needs it. Errors: a runner error.
Expected<GitResult> push_blocking(std::string_view repo_path);

// `git push --force-with-lease`: overwrites the upstream unless it moved since the last fetch;
// failures as for push_blocking.
Expected<GitResult> force_push_blocking(std::string_view repo_path);

// Where a local branch's upstream is: the remote, the branch there and the remote-tracking branch
// that follows it here.
struct BranchUpstream {
  std::string remote;        // origin
  std::string remote_ref;    // the branch on the remote, in full: refs/heads/main
  std::string tracking_ref;  // refs/remotes/origin/main
  bool operator==(const BranchUpstream&) const = default;
};

// {"remote": ..., "branch": ..., "trackingRef": ...}: where a push went, as the undo history keeps
// it (the push answer's `pushedTo`).
Json branch_upstream_json(const BranchUpstream& upstream);

// The upstream of the local branch `branch` (its name under refs/heads/), or none when it has none.
// Error: the runner's text.
Expected<std::optional<BranchUpstream>> branch_upstream(std::string_view repo_path,
                                                        std::string_view branch);

// Where `git push` sends the local branch `branch`: its upstream, or, when the push goes to another
// remote (branch.<name>.pushRemote, remote.pushDefault) or another branch there (push.default), that
// remote, the branch there and the remote-tracking branch that follows it here. The upstream, or
// none, when git names no destination. Error: the runner's text.
Expected<std::optional<BranchUpstream>> branch_push_destination(std::string_view repo_path,
                                                                std::string_view branch);

// What the remote's own branch points at now, asked of the remote (`git ls-remote`).
struct RemoteTip {
  std::string tip;  // its full hash; empty when the remote has no such branch
  // When the remote can't be asked: the failure classified as a push's (authentication, network,
  // plain), its command the query's line.
  std::optional<GitResult> failure;
};

// Error: a remote name that reads as an option, the runner's text.
Expected<RemoteTip> remote_branch_tip(std::string_view repo_path, const BranchUpstream& upstream);

// `git push <remote> refs/heads/<branch>:<remote branch>`: the local branch to exactly that branch
// of that remote, whatever the branch's upstream is now. Failures are classified against
// `shown_remote` (such as origin/main) as push_blocking's are. Errors: a name that reads as an
// option, a runner error.
Expected<GitResult> push_branch_to_blocking(std::string_view repo_path, std::string_view branch,
                                            const BranchUpstream& upstream,
                                            std::string_view shown_remote);

void pull_entry(CommandCall call, Runtime& rt);
void push_entry(CommandCall call, Runtime& rt);
void force_push_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
