// Commit: records the staged changes with the user's message.
#pragma once

#include <string_view>

#include "command/entry.h"
#include "git/commands/results.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kNothingStagedText =
    "no files are staged. check at least one file before committing.";

// Commits with the message exactly as given, of any length: the command shown is
// `git commit -m <message>`, while the message reaches git on standard input (`commit -F -`).
// Answers a failed GitResult with kNothingStagedText when nothing is staged, outside a merge (git
// refuses it; where a pre-commit hook would run, git's commit is not run and the hook not started),
// when git refuses the commit (a hook, a missing identity) or when a git run on the way fails (with
// git's reason). During a merge git records the merge commit, even one whose tree is HEAD's;
// on success `data` describes the commit this call made, even when another process commits at the
// same moment: after (its hash), beforeHead (its parent, null for a first commit), files and before
// (the paths it changes), branch (the one it went onto, "HEAD" on a detached HEAD, even where a
// hook checked out another after it). Error: only the runner's own text.
Expected<GitResult> commit_blocking(std::string_view repo_path, std::string_view message);

void commit_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
