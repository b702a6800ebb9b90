// The remote operations: pull (always a merge, never a rebase), push (publishing a branch without an
// upstream to origin), and force push with a lease.
#pragma once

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
// HEAD, an upstream that is gone), `git pull --no-rebase` runs and says why it can't.
// Conflicts leave the merge in progress and answer a conflict whose target is the remote; other
// failures are classified as authentication, network, rejected or plain; in a repository without
// any remote the failure is the plain kNoRemoteToPullText. Errors: a runner error
// of one of its runs, a failing conflict query.
Expected<GitResult> pull_blocking(std::string_view repo_path);

// `git push`, or `git push --set-upstream origin <branch>` for a branch without an upstream.
// Failures are classified (kNoRemoteToPushText without any remote); a push never reports a
// conflict. Errors: a runner error.
Expected<GitResult> push_blocking(std::string_view repo_path);

// `git push --force-with-lease`: overwrites the upstream unless it moved since the last fetch;
// failures as for push_blocking.
Expected<GitResult> force_push_blocking(std::string_view repo_path);

void pull_entry(CommandCall call, Runtime& rt);
void push_entry(CommandCall call, Runtime& rt);
void force_push_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
