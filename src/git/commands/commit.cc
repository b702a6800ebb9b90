#include "git/commands/commit.h"

#include <filesystem>
#include <future>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "git/commands/commit_ids.h"
#include "git/commands/entry_shapes.h"
#include "git/commands/result_data.h"
#include "git/mod.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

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
// the commit is told by its parent, not taken from HEAD as it is.
struct MadeCommit {
  std::string hash;
  std::optional<std::string> parent;
  std::uint32_t files = 0;
};

// The hash and the parents of a "<hash> <parent>..." line.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  for (std::string_view word : split_white_space(line)) words.emplace_back(word);
  return words;
}

Expected<MadeCommit> describe_commit(std::string_view repo_path, std::string_view revision) {
  auto shown =
      must_succeed(run_git(repo_path, {"rev-list", "--no-walk", "--parents", "--end-of-options",
                                       std::string(revision) + "^{commit}"}));
  if (!shown) return std::move(shown).take_error();
  const std::vector<std::string> words = words_of(shown->std_out);
  if (words.empty()) return make_error("git did not name the commit it made.");
  MadeCommit made{words[0], std::nullopt, 0};
  if (words.size() > 1) made.parent = words[1];
  // A submodule's new commit is a path of the commit whatever its settings hide from diffs.
  Args changed = made.parent ? Args{"diff", "--no-relative"}
                             : Args{"diff-tree", "-r", "--root", "--no-commit-id"};
  changed.insert(changed.end(), {"--ignore-submodules=none", "--name-only", "-z"});
  if (made.parent) changed.push_back(*made.parent);
  changed.insert(changed.end(), {made.hash, "--"});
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

// From the line `rev-parse --symbolic-full-name HEAD` prints: the ref HEAD points at
// ("refs/heads/topic/x"), or "HEAD" when it is detached.
HeadAfterCommit head_named(std::string_view ref) {
  HeadAfterCommit head;
  if (ref.starts_with("refs/heads/")) {
    ref.remove_prefix(11);
    head.branch = ref;
  }
  head.shown = ref;
  return head;
}

// The commit the run made, and where HEAD stands after it.
struct AfterCommit {
  MadeCommit made;
  HeadAfterCommit head;
};

// Where the commit went: HEAD's commit before it (none on a branch without commits yet) and the ref
// HEAD stood on then, as `rev-parse --symbolic-full-name HEAD` gives it ("refs/heads/main", "HEAD"
// when detached; empty where git named none).
struct BeforeCommit {
  std::optional<std::string> commit;
  std::string ref;

  // Whether HEAD, at `ref_now` (as rev-parse names it), still stands where the commit went.
  bool head_stayed(std::string_view ref_now) const { return ref.empty() || ref_now == ref; }
};

// The commit whose first parent is `before`, looked for from `ref`: down its first parents when
// `down` (something committed on top of it), then among the commits `ref` stood on, newest first
// (a hook reset it away, amended it), passing over HEAD's moves by a checkout, which make no commit.
// None when no commit there has `before` as its parent.
Expected<std::optional<std::string>> find_made_commit(std::string_view repo_path,
                                                      const std::optional<std::string>& before,
                                                      const std::string& ref, bool down) {
  const auto on_before = [&before](std::string_view line) {
    const std::vector<std::string> listed = words_of(line);
    const std::optional<std::string> first =
        listed.size() > 1 ? std::optional<std::string>(listed[1]) : std::nullopt;
    return !listed.empty() && first == before ? std::optional<std::string>(listed[0])
                                              : std::nullopt;
  };
  if (down) {
    auto line = must_succeed(
        run_git(repo_path, {"rev-list", "--first-parent", "--parents", "--max-count=100", ref}));
    // A branch a hook deleted has neither; HEAD is looked at next.
    if (!line && ref == "HEAD") return std::move(line).take_error();
    const std::string_view listed = line ? std::string_view(line->std_out) : std::string_view();
    for (std::string_view commit : split_lines(listed)) {
      if (auto found = on_before(commit)) return found;
    }
  }
  // "<hash> <parents>", a tab, and the reflog's message for each commit ref stood on.
  auto visited = run_git(repo_path, {"log", "--walk-reflogs", "--max-count=100",
                                     "--no-show-signature", "--format=%H %P%x09%gs", ref, "--"});
  if (visited && visited->success) {
    for (std::string_view entry : split_lines(visited->std_out)) {
      const std::size_t tab = entry.find('\t');
      if (tab != std::string_view::npos && entry.substr(tab + 1).starts_with("checkout: ")) {
        continue;
      }
      if (auto found = on_before(entry.substr(0, tab))) return found;
    }
  }
  return std::optional<std::string>();
}

// When the commit that `ref_now` (where HEAD stands now, as `rev-parse --symbolic-full-name HEAD`
// gives it) points at is not on the commit before, or HEAD is no longer where the commit went,
// something moved it after the commit (a post-commit hook, another program): the commit made is
// looked for on the branch it went onto, then from HEAD. When none of them has the commit before as
// its parent, HEAD is the best there is.
Expected<AfterCommit> search_made_commit(std::string_view repo_path, const BeforeCommit& before,
                                         std::string_view ref_now, const std::string& head_hash) {
  // HEAD's first parents lead to the commit made only where HEAD still stands where it went; a
  // checkout of another branch may have a commit of its own on the same parent.
  const bool in_place = before.head_stayed(ref_now);
  if (before.ref.starts_with("refs/heads/")) {
    auto found = find_made_commit(repo_path, before.commit, before.ref, true);
    if (!found) return std::move(found).take_error();
    if (*found) {
      auto made = describe_commit(repo_path, **found);
      if (!made) return std::move(made).take_error();
      return AfterCommit{std::move(*made), head_named(before.ref)};
    }
  }
  auto found = find_made_commit(repo_path, before.commit, "HEAD", in_place);
  if (!found) return std::move(found).take_error();
  auto made = describe_commit(repo_path, *found ? **found : head_hash);
  if (!made) return std::move(made).take_error();
  // A commit made on a detached HEAD is on no branch, wherever HEAD went after it.
  return AfterCommit{std::move(*made),
                     head_named(in_place || before.ref != "HEAD" ? ref_now : before.ref)};
}

// The commit made, whose first parent is the commit before (none in a repository without commits),
// with its paths `counted` beside the commit: one run reads HEAD's commit, its parents and where
// HEAD stands,
//   <hash>
//   <parent>...        (none for a first commit, two or more for a merge)
//   refs/heads/main    (or HEAD, detached)
// and HEAD's commit is the one made whenever its first parent is the commit before and HEAD stands
// where the commit went.
Expected<AfterCommit> after_counted_commit(std::string_view repo_path, const BeforeCommit& before,
                                           std::uint32_t counted) {
  auto read = must_succeed(
      run_git(repo_path, {"rev-parse", "HEAD", "HEAD^@", "--symbolic-full-name", "HEAD"}));
  if (!read) return std::move(read).take_error();
  const std::vector<std::string_view> lines = split_lines(read->std_out);
  if (lines.size() < 2) return make_error("git did not name the commit it made.");
  const std::string_view ref_now = trim(lines.back());
  const std::string hash(trim(lines[0]));
  const std::optional<std::string> first =
      lines.size() > 2 ? std::optional<std::string>(trim(lines[1])) : std::nullopt;
  if (first == before.commit && before.head_stayed(ref_now)) {
    return AfterCommit{MadeCommit{hash, first, counted}, head_named(ref_now)};
  }
  return search_made_commit(repo_path, before, ref_now, hash);
}

// The same where the paths were not counted (a hook may have changed what the commit holds, a
// first commit has no parent to count against): HEAD's commit is read with its paths, and where HEAD
// stands is read beside it.
Expected<AfterCommit> after_listed_commit(std::string_view repo_path, const BeforeCommit& before) {
  const Args head_ref = {"rev-parse", "--symbolic-full-name", "HEAD"};
  std::optional<std::future<Expected<GitOutput>>> head_run;
  try {
    head_run = std::async(std::launch::async, [repo = std::string(repo_path), &head_ref] {
      return must_succeed(run_git(repo, head_ref));
    });
  } catch (const std::system_error&) {
    // No thread for it: read after the commit's paths.
  }
  auto listed = must_succeed(
      run_git(repo_path, {"log", "--no-show-signature", "--max-count=1", "--format=%H %P",
                          "--diff-merges=first-parent", "--root", "--no-relative",
                          "--ignore-submodules=none", "--name-only", "-z", "HEAD", "--"}));
  auto ref = head_run ? head_run->get() : must_succeed(run_git(repo_path, head_ref));
  if (!listed) return std::move(listed).take_error();
  if (!ref) return std::move(ref).take_error();
  const std::string_view ref_now = trim(ref->std_out);
  // "<hash> <parents>", then, after a NUL and a line end, each path ended by a NUL.
  const std::string_view out = listed->std_out;
  const std::size_t end = out.find('\0');
  const std::vector<std::string> words = words_of(out.substr(0, end));
  if (words.empty()) return make_error("git did not name the commit it made.");
  const std::optional<std::string> first =
      words.size() > 1 ? std::optional<std::string>(words[1]) : std::nullopt;
  if (first == before.commit && before.head_stayed(ref_now)) {
    std::string_view paths =
        end == std::string_view::npos ? std::string_view{} : out.substr(end + 1);
    if (paths.starts_with('\n')) paths.remove_prefix(1);
    return AfterCommit{MadeCommit{words[0], first, count_nul_separated(paths)},
                       head_named(ref_now)};
  }
  return search_made_commit(repo_path, before, ref_now, words[0]);
}

// Whether anything is at the path (a dangling link too).
bool present(std::string_view path) {
  std::error_code ec;
  return fs::symlink_status(fs::path(std::string(path)), ec).type() != fs::file_type::not_found;
}

// Whether git would run the hook at the path: as git decides, a file it may execute. Where that
// cannot be told (Windows runs a hook by its name with or without an extension), any file there.
bool runnable(std::string_view path) {
#ifdef _WIN32
  return present(path);
#else
  return ::access(std::string(path).c_str(), X_OK) == 0;
#endif
}

// Whether a failed `git commit` is its refusal to commit nothing: it exits with 1 and prints the
// status, whose last line says that nothing is staged, on standard output (a hook's output goes to
// standard error). The last line is one of
//   nothing to commit, working tree clean
//   nothing added to commit but untracked files present (use "git add" to track)
//   no changes added to commit (use "git add" and/or "git commit -a")
// and their shorter forms without advice. With status.showStash the stash's summary ("Your stash
// currently has 2 entries", after a comment prefix with status.displayCommentPrefix) follows that
// line.
bool refused_as_nothing_staged(const GitOutput& run) {
  if (run.exit_code != 1 || run.signal != 0) return false;
  std::string_view last;
  for (std::string_view line : split_lines(run.std_out)) {
    if (!trim(line).empty() && line.find("Your stash currently has ") == std::string_view::npos)
      last = line;
  }
  return last.starts_with("nothing to commit") || last.starts_with("nothing added to commit") ||
         last.starts_with("no changes added to commit");
}

}  // namespace

Expected<GitResult> commit_blocking(std::string_view repo_path, std::string_view message) {
  // The command as the user reads it; the message itself goes to git on standard input, which has
  // no length limit (an argument is capped by the system at about 128 KiB).
  std::string shown = display_command({"commit", "-m", std::string(message)});

  // HEAD's commit before the commit and the ref HEAD stands on: the commit made is the one on that
  // commit, on that ref. With them, where git looks for the pre-commit and post-commit hooks
  // (core.hooksPath is heeded) and for MERGE_HEAD, the mark of a merge in progress (this worktree's
  // own).
  auto run_before =
      run_git(repo_path, {"rev-parse", "--path-format=absolute", "--git-path", "hooks/pre-commit",
                          "--git-path", "hooks/post-commit", "--git-path", "MERGE_HEAD",
                          "--revs-only", "HEAD^{commit}", "--symbolic-full-name", "HEAD"});
  if (!run_before) return std::move(run_before).take_error();
  // The three paths, then HEAD's commit and its ref ("refs/heads/main", "HEAD" when detached);
  // where HEAD has no commit yet rev-parse passes over both and names neither.
  const std::vector<std::string_view> lines = split_lines(run_before->std_out);
  if (!run_before->success || lines.size() < 3) {
    return git_result_failed(std::move(shown), failure_text(*run_before));
  }
  BeforeCommit before = lines.size() == 5
                            ? BeforeCommit{std::string(lines[3]), std::string(lines[4])}
                            : BeforeCommit{};
  if (lines.size() == 3) {
    // A branch without commits yet, maybe beside others (an orphan): its name is the ref.
    auto unborn = run_git(repo_path, {"symbolic-ref", "-q", "HEAD"});
    if (!unborn) return std::move(unborn).take_error();
    if (unborn->success) before.ref = trim(unborn->std_out);
  }
  const std::optional<std::string>& parent = before.commit;
  const bool merging = present(lines[2]);

  // Nothing staged is git's own refusal, read from its words, with one exception: git runs the
  // pre-commit hook before it looks, and a hook is not run for a commit that is refused anyway.
  // Where that hook would run, whether anything is staged is asked first (git stops comparing at
  // the first staged path, exit status 1), a submodule's new commit included: git commits it even
  // where the submodule's own settings hide its changes from diffs (ignore = all), and only
  // diff.ignoreSubmodules keeps it out (git then refuses it as nothing staged). During a merge git
  // records the merge commit even when its result is HEAD's tree (the conflicts resolved to this
  // side, a branch whose changes are already in), so nothing is refused there.
  if (!merging && runnable(lines[0])) {
    auto ignored = run_git(repo_path, {"config", "--get", "diff.ignoreSubmodules"});
    if (!ignored) return std::move(ignored).take_error();
    const std::string_view ignore = ignored->success ? trim(ignored->std_out) : "none";
    auto staged = run_git(repo_path, {"diff", "--no-relative", "--cached", "--quiet",
                                      "--ignore-submodules=" + std::string(ignore)});
    if (!staged) return std::move(staged).take_error();
    if (staged->exit_code != 0 && staged->exit_code != 1) {
      return git_result_failed(std::move(shown), failure_text(*staged));
    }
    if (staged->exit_code == 0) {
      return git_result_failed(std::move(shown), std::string(kNothingStagedText));
    }
  }

  // What the commit holds is what is staged now, unless a hook may change it: a pre-commit hook
  // staging more, a post-commit hook amending the commit. Without either, the staged paths are
  // counted while git commits, against the parent, which gives the same list before the commit and
  // after it (a submodule's new commit among them, whatever its settings hide from diffs). A first
  // commit has no parent to count against (against HEAD, a count made once the commit is in would
  // find nothing): its paths are read from it.
  const bool hook = present(lines[0]) || present(lines[1]);
  std::optional<std::future<Expected<GitOutput>>> count_run;
  if (!hook && parent) {
    Args count = {"diff", "--no-relative", "--cached", "--ignore-submodules=none", "--name-only",
                  "-z",   *parent,         "--"};
    try {
      count_run =
          std::async(std::launch::async, [repo = std::string(repo_path), count = std::move(count)] {
            return run_git(repo, count);
          });
    } catch (const std::system_error&) {
      // No thread for it: the paths are read from the commit made.
    }
  }

  // Quiet: the summary git would print (a count of every changed line of every file) costs more
  // than the commit itself, and the answer reads what it needs from the commit made.
  auto committed = run_git(repo_path, {"commit", "-q", "-F", "-"}, message);
  std::optional<std::uint32_t> counted;
  if (count_run) {
    auto listed = count_run->get();
    if (listed && listed->success) counted = count_nul_separated(listed->std_out);
  }
  if (!committed) return std::move(committed).take_error();
  if (!committed->success) {
    if (refused_as_nothing_staged(*committed)) {
      return git_result_failed(std::move(shown), std::string(kNothingStagedText));
    }
    return git_result_failed(std::move(shown), failure_text(*committed));
  }

  auto after = counted ? after_counted_commit(repo_path, before, *counted)
                       : after_listed_commit(repo_path, before);
  if (!after) return std::move(after).take_error();
  MadeCommit& made = after->made;
  HeadAfterCommit& head = after->head;

  CommitDone data{
      .files = made.files,
      .branch = std::move(head.shown),
      .before = std::to_string(made.files) + (made.files == 1 ? " file staged" : " files staged"),
      .after = short_hash(made.hash),
      .before_head = made.parent ? std::optional(short_hash(*made.parent)) : std::nullopt,
      .before_hash = made.parent,
      .left = {std::move(head.branch), made.hash}};
  return git_result_ok(std::move(shown), to_json(data));
}

void commit_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "message"}, &commit_blocking);
}

}  // namespace quarvel
