#include "git/commands/commit.h"

#include "git/commands/commit_ids.h"
#include "git/commands/entry_shapes.h"
#include "git/commands/result_data.h"
#include "git/mod.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel {
namespace {

bool is_hex_word(std::string_view word) {
  if (word.size() < 4) return false;
  for (char c : word) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The commit a `git commit` run made, from the summary it prints on standard output:
//   [main 1a2b3c4] fix login
//   [main (root-commit) 1a2b3c4] first commit
// The hash ends at the first "]" followed by a space or the line's end (a branch name holds no
// space, so no "] " can come earlier); none when there is no such line.
std::optional<std::string> summary_commit(std::string_view out) {
  for (auto line : split_lines(out)) {
    if (!line.starts_with("[")) continue;
    std::size_t close = line.find("] ");
    if (close == std::string_view::npos && line.ends_with("]")) close = line.size() - 1;
    if (close == std::string_view::npos) continue;
    const std::string_view head = line.substr(0, close);
    const std::size_t space = head.rfind(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view word = head.substr(space + 1);
    if (is_hex_word(word)) return std::string(word);
  }
  return std::nullopt;
}

std::uint32_t count_nul_separated(std::string_view text) {
  std::uint32_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\0', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) ++n;
    pos = end + 1;
  }
  return n;
}

// What the commit itself holds: its full hash, its first parent (none for a first commit) and how
// many paths it changes against that parent. Another process may commit at the same moment, so
// nothing here is read from HEAD.
struct MadeCommit {
  std::string hash;
  std::optional<std::string> parent;
  std::uint32_t files = 0;
};

Expected<MadeCommit> describe_commit(std::string_view repo_path, std::string_view revision) {
  auto shown =
      must_succeed(run_git(repo_path, {"rev-list", "--no-walk", "--parents", "--end-of-options",
                                       std::string(revision) + "^{commit}"}));
  if (!shown) return std::move(shown).take_error();
  std::vector<std::string> words;
  std::string_view rest = trim(shown->std_out);
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    words.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : trim(rest.substr(end + 1));
  }
  if (words.empty()) return make_error("git did not name the commit it made.");
  MadeCommit made{words[0], std::nullopt, 0};
  if (words.size() > 1) made.parent = words[1];
  const Args changed = made.parent ? Args{"diff",       "--no-relative", "--name-only", "-z",
                                          *made.parent, made.hash,       "--"}
                                   : Args{"diff-tree",   "-r", "--root",  "--no-commit-id",
                                          "--name-only", "-z", made.hash, "--"};
  auto listed = must_succeed(run_git(repo_path, changed));
  if (!listed) return std::move(listed).take_error();
  made.files = count_nul_separated(listed->std_out);
  return made;
}

// Where HEAD stands after the commit, read once: `shown` is the branch as the answer names it (as
// current_branch gives it: the branch's name, "HEAD" when detached), `branch` the branch under
// refs/heads/ that the undo history records (empty when detached, as read_head_state gives it).
struct HeadAfterCommit {
  std::string shown;
  std::string branch;
};

Expected<HeadAfterCommit> head_after_commit(std::string_view repo_path) {
  auto symbolic = run_git(repo_path, {"symbolic-ref", "HEAD"});
  if (!symbolic) return std::move(symbolic).take_error();
  HeadAfterCommit head;
  if (symbolic->success) {
    std::string_view ref = trim(symbolic->std_out);
    if (ref.starts_with("refs/heads/")) {
      ref.remove_prefix(11);
      head.branch = ref;
    }
    head.shown = ref;
    return head;
  }
  // Detached: this run prints "HEAD", whatever its exit status.
  auto abbrev = run_git(repo_path, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!abbrev) return std::move(abbrev).take_error();
  head.shown = trim(abbrev->std_out);
  return head;
}

}  // namespace

Expected<GitResult> commit_blocking(std::string_view repo_path, std::string_view message) {
  // The command as the user reads it; the message itself goes to git on standard input, which has
  // no length limit (an argument is capped by the system at about 128 KiB).
  std::string shown = display_command({"commit", "-m", std::string(message)});

  // Whether anything is staged at all: git stops comparing at the first staged path (exit status
  // 1), where listing the staged paths would compare the whole index with HEAD's tree. What the
  // commit holds is counted from the commit itself below.
  auto staged = run_git(repo_path, {"diff", "--no-relative", "--cached", "--quiet"});
  if (!staged) return std::move(staged).take_error();
  if (staged->exit_code != 0 && staged->exit_code != 1) {
    return git_result_failed(std::move(shown), failure_text(*staged));
  }
  if (staged->exit_code == 0) {
    return git_result_failed(std::move(shown), std::string(kNothingStagedText));
  }

  auto committed = run_git(repo_path, {"commit", "-F", "-"}, message);
  if (!committed) return std::move(committed).take_error();
  if (!committed->success) return git_result_failed(std::move(shown), failure_text(*committed));

  // The summary names this run's commit; HEAD may already be someone else's. Without a summary
  // (nothing on standard output), HEAD is the best there is.
  // The summary's short hash is looked up among the objects, so a tag named like it never wins.
  auto revision = resolve_commit_id(repo_path, summary_commit(committed->std_out).value_or("HEAD"));
  if (!revision) revision = std::string("HEAD");
  auto made = describe_commit(repo_path, *revision);
  if (!made) return std::move(made).take_error();
  auto head = head_after_commit(repo_path);
  if (!head) return std::move(head).take_error();

  CommitDone data{
      .files = made->files,
      .branch = std::move(head->shown),
      .before = std::to_string(made->files) + (made->files == 1 ? " file staged" : " files staged"),
      .after = short_hash(made->hash),
      .before_head = made->parent ? std::optional(short_hash(*made->parent)) : std::nullopt,
      .before_hash = made->parent,
      .left = {std::move(head->branch), made->hash}};
  return git_result_ok(std::move(shown), to_json(data));
}

void commit_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "message"}, &commit_blocking);
}

}  // namespace quarvel
