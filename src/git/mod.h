// Repository opening, creation, cloning and identity, and git's availability: bodies and entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

inline void write_json(JsonOut& out, const GitAvailability& availability) {
  out.begin_object().member("available", availability.available).key("version");
  out.opt_str(availability.version).end_object();
}

void check_git_available_entry(CommandCall call, Runtime& rt);

// The branch of the working tree: `symbolic-ref --short HEAD` (which also names the unborn branch of a
// repository without commits), else `rev-parse --abbrev-ref HEAD` ("HEAD" when detached; an empty
// text when git prints nothing, as outside a repository). Both trimmed. The only error is the
// runner's own (git missing, waiting failed, a refused repository path); callers that cannot use an
// error substitute their own value.
Expected<std::string> current_branch(std::string_view repo_path);

}  // namespace quarvel
