// Commit: records the staged changes with the user's message.
#pragma once

#include <string_view>

#include "command/entry.h"
#include "git/commands/results.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr std::string_view kNothingStagedText =
    "no files are staged. check at least one file before committing.";

// Runs `git commit -m <message>` with the message exactly as given. Answers a failed GitResult when
// nothing is staged (git's commit does not run) or when git refuses the commit (a hook, a missing
// identity); on success `data` holds after, before, beforeHead (null for a first commit), branch and
// files. Error: only the runner's own text.
Expected<GitResult> commit_blocking(std::string_view repo_path, std::string_view message);

void commit_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
