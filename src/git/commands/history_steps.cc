#include "git/commands/history_steps.h"

#include "git/mod.h"
#include "util/text.h"

namespace quarvel {

std::string branch_or_empty(std::string_view repo_path) {
  auto branch = current_branch(repo_path);
  return branch ? std::move(branch).value() : std::string();
}

Expected<std::string> head_output(std::string_view repo_path) {
  auto out = run_git(repo_path, {"rev-parse", "HEAD"});
  if (!out) return std::move(out).take_error();
  return std::move(out->std_out);
}

Expected<std::uint32_t> count_output(std::string_view repo_path, const Args& args) {
  auto out = run_git(repo_path, args);
  if (!out) return std::move(out).take_error();
  return parse_count(trim(out->std_out));
}

}  // namespace quarvel
