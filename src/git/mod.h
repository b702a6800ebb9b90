// Repository opening, creation, cloning and identity, and git's availability: bodies and entries.
#pragma once

#include "command/entry.h"
#include "git/runner.h"

namespace quarvel {

inline void write_json(JsonOut& out, const GitAvailability& availability) {
  out.begin_object().member("available", availability.available).key("version");
  out.opt_str(availability.version).end_object();
}

void check_git_available_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
