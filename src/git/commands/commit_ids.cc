/*
 * Turns hash-like text into the full hash of one commit, and reads which branch and commit HEAD is
 * at. Text that may be a hash is expanded by git into the object names it could stand for, which
 * are then narrowed to commits; a single remaining commit is the answer, while none or several
 * become an error. The HEAD state is read with two separate git runs, so a HEAD that moves between
 * them can give a branch and a commit from different moments.
 */
#include "git/commands/commit_ids.h"

#include <vector>

#include "git/runner.h"
#include "util/text.h"

namespace quarvel {

// Only the form is checked: a branch called "beef" passes too, and is then looked up as a hash
// prefix.
bool looks_like_hash(std::string_view text) {
  if (text.size() < 4 || text.size() > 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

namespace {

std::string no_commit_text(std::string_view text) {
  return std::string(text) + " isn't a commit in this repository.";
}

std::string several_commits_text(std::string_view text) {
  return std::string(text) + " is short for more than one commit. use the full hash.";
}

}  // namespace

Expected<std::vector<std::string>> commits_named_by(std::string_view repo_path,
                                                    std::string_view text) {
  if (!looks_like_hash(text)) return std::vector<std::string>();
  const std::string prefix = to_lower_ascii(text);
  // Every object whose name starts with the prefix, refs never consulted; a full hash of an
  // object that exists lists itself.
  auto objects = must_succeed(run_git(repo_path, {"rev-parse", "--disambiguate=" + prefix}));
  if (!objects) return std::move(objects).take_error();
  std::string names;
  for (auto line : split_lines(objects->std_out)) {
    const std::string_view name = trim(line);
    if (!name.empty()) names.append(name).push_back('\n');
  }
  std::vector<std::string> commits;
  if (!names.empty()) {
    auto types =
        must_succeed(run_git(repo_path, {"cat-file", "--batch-check=%(objecttype) %(objectname)"},
                             std::string_view(names)));
    if (!types) return std::move(types).take_error();
    for (auto line : split_lines(types->std_out)) {
      // Trees, blobs and annotated tags sharing the prefix are dropped here, so they can't make a
      // commit's short hash ambiguous.
      if (line.starts_with("commit ")) commits.emplace_back(trim(line.substr(7)));
    }
  }
  return commits;
}

Expected<std::string> resolve_commit_id(std::string_view repo_path, std::string_view text) {
  // A name such as "main" goes back unchanged, without a git run to check that it exists.
  if (!looks_like_hash(text)) return std::string(text);
  auto commits = commits_named_by(repo_path, text);
  if (!commits) return std::move(commits).take_error();
  if (commits->size() == 1) return std::move(commits->front());
  if (commits->empty()) return make_error(no_commit_text(text));
  return make_error(several_commits_text(text));
}

Expected<HeadState> read_head_state(std::string_view repo_path) {
  HeadState state;
  auto ref = run_git(repo_path, {"symbolic-ref", "--quiet", "HEAD"});
  if (!ref) return std::move(ref).take_error();
  const std::string_view name = trim(ref->std_out);
  // On a detached HEAD symbolic-ref fails and branch keeps its default; "refs/heads/topic/x" gives
  // "topic/x".
  if (ref->success && name.starts_with("refs/heads/")) state.branch = name.substr(11);
  auto head = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
  if (!head) return std::move(head).take_error();
  // On a branch without commits rev-parse fails, which is no error here: branch is set, commit
  // isn't.
  if (head->success) state.commit = trim(head->std_out);
  return state;
}

Json head_state_json(const HeadState& state) {
  return Json{{"branch", state.branch}, {"head", state.commit}};
}

// A failed read gives a default state instead of an error.
HeadState head_left(std::string_view repo_path) {
  auto state = read_head_state(repo_path);
  return state ? *state : HeadState{};
}

}  // namespace quarvel
