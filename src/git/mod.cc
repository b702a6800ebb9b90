#include "git/mod.h"

#include "util/text.h"

namespace quarvel {

void check_git_available_entry(CommandCall call, Runtime& rt) {
  // Takes no argument: whatever the page sent is not read.
  run_body(std::move(call), rt, [] { return check_git_available_blocking(); });
}

Expected<std::string> current_branch(std::string_view repo_path) {
  auto symbolic = run_git(repo_path, {"symbolic-ref", "--short", "HEAD"});
  if (!symbolic) return std::move(symbolic).take_error();
  if (symbolic->success) return std::string(trim(symbolic->std_out));
  // Detached (or no repository at all): this run prints "HEAD", or nothing, whatever its exit status.
  auto abbrev = run_git(repo_path, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!abbrev) return std::move(abbrev).take_error();
  return std::string(trim(abbrev->std_out));
}

}  // namespace quarvel
