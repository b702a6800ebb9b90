#include "git/commands/commit.h"

#include "git/runner.h"
#include "util/text.h"

namespace quarvel {

Expected<GitResult> commit_blocking(std::string_view repo_path, std::string_view message) {
  const Args commit_args{"commit", "-m", std::string(message)};
  std::string shown = display_command(commit_args);

  auto staged = run_git(repo_path, {"diff", "--no-relative", "--cached", "--name-only"});
  if (!staged) return std::move(staged).take_error();
  std::uint32_t files = 0;
  for (auto line : split_lines(staged->std_out)) {
    if (!line.empty()) ++files;
  }
  if (files == 0) return git_result_failed(std::move(shown), std::string(kNothingStagedText));

  auto before = run_git(repo_path, {"rev-parse", "HEAD"});
  if (!before) return std::move(before).take_error();
  Json before_head = before->success ? Json(short_hash(before->std_out)) : Json(nullptr);

  auto committed = run_git(repo_path, commit_args);
  if (!committed) return std::move(committed).take_error();
  if (!committed->success) return git_result_failed(std::move(shown), committed->std_err);

  auto branch = run_git(repo_path, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!branch) return std::move(branch).take_error();
  auto after = run_git(repo_path, {"rev-parse", "HEAD"});
  if (!after) return std::move(after).take_error();

  Json data = Json::object();
  data["files"] = files;
  data["branch"] = std::string(trim(branch->std_out));
  data["before"] = std::to_string(files) + (files == 1 ? " file staged" : " files staged");
  data["after"] = short_hash(after->std_out);
  data["beforeHead"] = std::move(before_head);
  return git_result_ok(std::move(shown), std::move(data));
}

void commit_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto message = args.text("message");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), message = std::move(*message)] {
             return commit_blocking(repo_path, message);
           });
}

}  // namespace quarvel
