// Checks on values from the page or the undo-history file before they reach git.
#pragma once

#include <string>
#include <string_view>

#include "util/expected.h"

namespace quarvel {

// A revision, branch name, start point, range, stash reference or target must never reach git as an
// option. Refuses a value that starts with "-", naming what it is: "{what} can't start with \"-\"."
// (for example what = "branch name").
Status refuse_option_like(std::string_view value, std::string_view what);

// Refuses a text that holds a NUL character, naming what it is: "{what} can't contain a NUL
// character." Every argument, path or file name would end at the NUL.
Status refuse_nul(std::string_view value, std::string_view what);

// Refuses an empty or relative repository path, so that git never runs against the program's own
// folder.
Status check_repo_path(std::string_view repo_path);

}  // namespace quarvel
