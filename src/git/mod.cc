#include "git/mod.h"

namespace quarvel {

void check_git_available_entry(CommandCall call, Runtime& rt) {
  // Takes no argument: whatever the page sent is not read.
  run_body(std::move(call), rt, [] { return check_git_available_blocking(); });
}

}  // namespace quarvel
