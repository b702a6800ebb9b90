#include "git/commands/worktree_guard.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>

#include "git/paths.h"
#include "git/runner.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGitlinkMode = "160000";
constexpr std::string_view kNoMode = "000000";

// The words of NUL-separated output, the empty ones dropped.
std::vector<std::string_view> nul_words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    const std::string_view word = text.substr(0, end);
    if (!word.empty()) words.push_back(word);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return words;
}

TreeWrite::Shape shape_of_mode(std::string_view mode) {
  if (mode == kNoMode) return TreeWrite::Shape::removed;
  if (mode == kGitlinkMode) return TreeWrite::Shape::gitlink;
  return TreeWrite::Shape::file;
}

// Which side of a raw diff record the written shape is.
enum class Side { source, destination };

// Raw diff output with -z and no renames; a word that is not a record (a commit id of diff-tree
// --stdin) is skipped. Sample record (NUL shown as |):
//   :000000 100644 0000000000000000000000000000000000000000 1f2e3d... A|config.local|
// An unmerged record (U) has no modes to go by: its path is written as a file.
void add_raw_records(std::string_view out, Side side, std::vector<TreeWrite>& into) {
  const std::vector<std::string_view> words = nul_words(out);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string_view head = words[i];
    if (!head.starts_with(':')) continue;
    const std::vector<std::string_view> fields = split_white_space(head.substr(1));
    if (fields.size() < 5) continue;
    const std::string_view mode = side == Side::source ? fields[0] : fields[1];
    const std::string_view object = side == Side::source ? fields[2] : fields[3];
    TreeWrite w{std::string(words[i + 1]), shape_of_mode(mode), false, std::string(object)};
    if (fields[4].starts_with('U')) w.shape = TreeWrite::Shape::file;
    into.push_back(std::move(w));
    ++i;
  }
}

Expected<std::string> top_of(std::string_view repo_path) { return worktree_top_level(repo_path); }

Expected<std::string> full_commit(std::string_view repo_path, std::string_view revision) {
  auto out = run_git(repo_path, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                                 std::string(revision) + "^{commit}"});
  if (!out) return std::move(out).take_error();
  return out->success ? std::string(trim(out->std_out)) : std::string();
}

// Every file of a tree, as writes: what a checkout writes where nothing was before.
Expected<std::vector<TreeWrite>> writes_of_whole_tree(std::string_view repo_path,
                                                      std::string_view tree, bool fresh) {
  auto listed = must_succeed(run_git_bytes(
      repo_path, {"ls-tree", "-r", "-z", "--full-tree", "--end-of-options", std::string(tree)}));
  if (!listed) return std::move(listed).take_error();
  // Sample entry: 100644 blob 1f2e3d...<TAB>web/index.html
  std::vector<TreeWrite> writes;
  for (const std::string_view entry : nul_words(listed->std_out)) {
    const std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::vector<std::string_view> head = split_white_space(entry.substr(0, tab));
    writes.push_back({std::string(entry.substr(tab + 1)), shape_of_mode(entry.substr(0, 6)), fresh,
                      head.size() == 3 ? std::string(head[2]) : std::string()});
  }
  return writes;
}

void append(std::vector<TreeWrite>& into, std::vector<TreeWrite> more) {
  into.insert(into.end(), std::make_move_iterator(more.begin()),
              std::make_move_iterator(more.end()));
}

// The words of a to-do line, as git's sequencer reads them: split at ASCII blanks only, so that
// a label keeps every other byte of the branch it is named after (a no-break space among them).
std::vector<std::string_view> todo_words(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  std::vector<std::string_view> words;
  for (std::size_t at = line.find_first_not_of(kBlanks); at != std::string_view::npos;) {
    const std::size_t end = line.find_first_of(kBlanks, at);
    words.push_back(line.substr(at, end - at));
    at = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return words;
}

// A file of git's own (a to-do list, a counter) as text; empty when it can't be read.
std::string read_text_file_or_empty(const fs::path& path) {
  constexpr std::size_t kBound = 64u << 20;
  BoundedRead read = read_regular_file(path, kBound, true);
  return read.outcome == BoundedRead::Outcome::ok ? std::move(read.text) : std::string();
}

}  // namespace

Expected<std::vector<TreeWrite>> writes_between(std::string_view repo_path, std::string_view from,
                                                std::string_view to) {
  auto diff =
      must_succeed(run_git_bytes(repo_path, {"diff", "--raw", "--no-renames", "--no-relative", "-z",
                                             std::string(from), std::string(to), "--"}));
  if (!diff) return std::move(diff).take_error();
  std::vector<TreeWrite> writes;
  add_raw_records(diff->std_out, Side::destination, writes);
  return writes;
}

Expected<std::vector<TreeWrite>> writes_of_checkout(std::string_view repo_path,
                                                    std::string_view target) {
  auto theirs = full_commit(repo_path, target);
  if (!theirs) return std::move(theirs).take_error();
  if (theirs->empty()) return std::vector<TreeWrite>();
  auto head = full_commit(repo_path, "HEAD");
  if (!head) return std::move(head).take_error();
  if (head->empty()) return writes_of_whole_tree(repo_path, *theirs, false);
  return writes_between(repo_path, *head, *theirs);
}

Expected<std::vector<TreeWrite>> writes_of_reset(std::string_view repo_path,
                                                 std::string_view target, bool working_tree,
                                                 const std::vector<std::string>* paths) {
  auto top = top_of(repo_path);
  if (!top) return std::move(top).take_error();
  // A target that names no commit writes nothing: git refuses it (or, before the first commit,
  // has nothing to put back).
  auto resolved = full_commit(*top, target);
  if (!resolved) return std::move(resolved).take_error();
  if (resolved->empty()) return std::vector<TreeWrite>();
  const auto with_paths = [&](Args args) {
    if (paths) args.insert(args.end(), paths->begin(), paths->end());
    return literal_paths(std::move(args));
  };
  // The index against the target: the target's side is the source of diff-index's records.
  auto cached = must_succeed(run_git_bytes(
      *top, with_paths({"diff-index", "--cached", "-z", "--no-renames", *resolved, "--"})));
  if (!cached) return std::move(cached).take_error();
  std::vector<TreeWrite> writes;
  add_raw_records(cached->std_out, Side::source, writes);
  if (!working_tree) return writes;
  // The working tree against the index: where the index and the target agree, the index's shape
  // (the source side) is put back.
  std::set<std::string> listed;
  for (const auto& w : writes) listed.insert(w.path);
  auto files = writes_from_index(*top, paths ? *paths : std::vector<std::string>{});
  if (!files) return std::move(files).take_error();
  for (auto& w : *files) {
    if (!listed.contains(w.path)) writes.push_back(std::move(w));
  }
  return writes;
}

Expected<std::vector<TreeWrite>> writes_from_index(std::string_view repo_path,
                                                   const std::vector<std::string>& paths) {
  auto top = top_of(repo_path);
  if (!top) return std::move(top).take_error();
  Args args = {"diff-files", "-z", "--no-renames", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  auto files = must_succeed(run_git_bytes(*top, literal_paths(std::move(args))));
  if (!files) return std::move(files).take_error();
  std::vector<TreeWrite> writes;
  add_raw_records(files->std_out, Side::source, writes);
  return writes;
}

Expected<std::vector<TreeWrite>> writes_of_commits(std::string_view repo_path,
                                                   const std::vector<std::string>& commits,
                                                   bool reverted) {
  std::vector<TreeWrite> writes;
  if (commits.empty()) return writes;
  std::string input;
  for (const auto& c : commits) input += c + "\n";
  // Each commit against its first parent (a root commit against nothing), in one run. A revert
  // takes a merge back against its first parent; a pick leaves merges out, as git's rebase does.
  Args ask = {"diff-tree", "--stdin", "-r", "-z", "--root", "--no-renames", "--no-commit-id"};
  if (reverted) ask.push_back("--diff-merges=first-parent");
  auto diff = must_succeed(run_git_bytes(repo_path, ask, input));
  if (!diff) return std::move(diff).take_error();
  add_raw_records(diff->std_out, reverted ? Side::source : Side::destination, writes);
  return writes;
}

Expected<std::vector<TreeWrite>> writes_of_merge(std::string_view repo_path,
                                                 std::string_view target) {
  auto head = full_commit(repo_path, "HEAD");
  if (!head) return std::move(head).take_error();
  auto theirs = full_commit(repo_path, target);
  if (!theirs) return std::move(theirs).take_error();
  if (theirs->empty()) return std::vector<TreeWrite>();  // git refuses a target it can't resolve
  if (head->empty()) return writes_of_whole_tree(repo_path, *theirs, false);
  auto ff = run_git(repo_path, {"merge-base", "--is-ancestor", *head, *theirs});
  if (!ff) return std::move(ff).take_error();
  if (!ff->success) {
    // A real merge: HEAD to the tree of its result.
    auto merged = run_git(repo_path, {"merge-tree", "--write-tree", *head, *theirs});
    if (!merged) return std::move(merged).take_error();
    // 0: clean, 1: conflicts, both with the result's tree on the first line.
    if (merged->exit_code == 0 || merged->exit_code == 1) {
      const std::string_view tree =
          trim(std::string_view(merged->std_out)
                   .substr(0, std::string_view(merged->std_out).find('\n')));
      if (!tree.empty()) return writes_between(repo_path, *head, tree);
    }
  }
  return writes_between(repo_path, *head, *theirs);
}

Expected<std::vector<TreeWrite>> writes_of_stash(std::string_view repo_path,
                                                 std::string_view commit) {
  const std::string entry(commit);
  auto writes = writes_between(repo_path, entry + "^1", entry);
  if (!writes) return writes;
  auto untracked = full_commit(repo_path, entry + "^3");
  if (!untracked) return std::move(untracked).take_error();
  if (!untracked->empty()) {
    auto part = writes_of_whole_tree(repo_path, *untracked, true);
    if (!part) return part;
    append(*writes, std::move(part).value());
  }
  return writes;
}

Expected<std::vector<TreeWrite>> writes_of_paused_steps(std::string_view repo_path) {
  const fs::path git_dir = git_folder_of(repo_path);
  std::vector<std::string> picked;
  std::vector<std::string> reverted;
  // What a `reset` or a `merge` step puts in place: a label (refs/rewritten/<label>) or a commit.
  std::vector<std::string> put_in_place;
  // The merge commits a `merge -C` or `merge -c` step is made after; git fast-forwards to one
  // whose parents are the step's own.
  std::vector<std::string> merged_as_made;
  // A line of the to-do (sample lines of a `rebase -r`):
  //   pick 746646c3 side1
  //   label side
  //   reset onto
  //   merge -C 845033bf side # Merge branch 'side'
  //   exec make test
  const auto read_todo = [&](const fs::path& file) {
    const std::string todo = read_text_file_or_empty(file);
    // The labels the remaining steps make: a step later on that resets to one or merges it puts
    // back a tree of those same steps, whose writes are counted where they are made.
    std::set<std::string, std::less<>> labelled;
    const auto take = [&](std::string_view name) {
      if (!labelled.contains(name)) put_in_place.emplace_back(name);
    };
    for (const std::string_view line : split_lines(todo)) {
      std::vector<std::string_view> words = todo_words(line);
      if (words.size() < 2 || words[0].starts_with('#')) continue;
      const std::string_view command = words[0];
      // "fixup -C <commit>", "merge -c <commit> <label>": git takes the commit after the flag
      // whether it is written apart from it or against it ("-C<commit>", as a hand edit of the
      // file may leave it); the latter is split in two here.
      const bool flagged =
          command == "fixup" || command == "f" || command == "merge" || command == "m";
      if (flagged && words[1].size() > 2 &&
          (words[1].starts_with("-C") || words[1].starts_with("-c"))) {
        const std::string_view flag = words[1];
        words[1] = flag.substr(0, 2);
        words.insert(words.begin() + 2, flag.substr(2));
      }
      std::size_t at = 1;
      // "fixup -C <commit>" and "fixup -c <commit>" name the commit after the flag.
      if ((command == "fixup" || command == "f") && words.size() > 2 && words[1].starts_with('-'))
        at = 2;
      const std::string hash(words[at]);
      if (command == "revert") {
        reverted.push_back(hash);
      } else if (command == "pick" || command == "p" || command == "reword" || command == "r" ||
                 command == "edit" || command == "e" || command == "squash" || command == "s" ||
                 command == "fixup" || command == "f") {
        picked.push_back(hash);
      } else if (command == "label" || command == "l") {
        labelled.emplace(words[1]);
      } else if (command == "reset" || command == "t") {
        // "reset [new root]" empties the tree: it only removes.
        if (words[1] != "[new") take(words[1]);
      } else if (command == "merge" || command == "m") {
        if ((words[1] == "-C" || words[1] == "-c") && words.size() > 2) {
          merged_as_made.emplace_back(words[2]);
          at = 3;
        }
        // One or more labels or commits to merge (an octopus), up to the line's comment.
        for (std::size_t i = at; i < words.size() && !words[i].starts_with('#'); ++i)
          take(words[i]);
      }
      // `exec` runs the user's own command, as git's own continue does: what it writes is that
      // command's doing, not git's, and is not foretold here. `break`, `label`, `update-ref`,
      // `drop` and `noop` write nothing.
    }
  };
  std::error_code ec;
  if (fs::is_directory(git_dir / "rebase-merge", ec))
    read_todo(git_dir / "rebase-merge" / "git-rebase-todo");
  if (fs::is_directory(git_dir / "sequencer", ec)) read_todo(git_dir / "sequencer" / "todo");
  // An am (`applying`) is left out: its patches are mails, and neither continue goes on with one
  // (git's rebase --continue refuses while an am is in progress, revert's knows none).
  if (fs::is_directory(git_dir / "rebase-apply", ec) &&
      !fs::exists(git_dir / "rebase-apply" / "applying", ec)) {
    // The patches still to apply, numbered from `next` to `last`, each starting "From <commit> ...".
    const fs::path folder = git_dir / "rebase-apply";
    const std::uint32_t next = parse_count(trim(read_text_file_or_empty(folder / "next")));
    const std::uint32_t last = parse_count(trim(read_text_file_or_empty(folder / "last")));
    for (std::uint32_t n = next; n != 0 && n <= last; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%04u", static_cast<unsigned>(n));
      const std::string patch = read_text_file_or_empty(folder / name);
      const std::vector<std::string_view> words =
          split_white_space(std::string_view(patch).substr(0, patch.find('\n')));
      if (words.size() > 1 && words[0] == "From") picked.emplace_back(words[1]);
    }
  }
  std::vector<TreeWrite> writes;
  for (auto* list : {&picked, &reverted}) {
    if (list->empty()) continue;
    // The lists name commits by abbreviated hashes: diff-tree's input wants them in full.
    std::vector<std::string> full;
    for (const auto& hash : *list) {
      auto resolved = full_commit(repo_path, hash);
      if (!resolved) return std::move(resolved).take_error();
      if (!resolved->empty()) full.push_back(std::move(resolved).value());
    }
    auto more = writes_of_commits(repo_path, full, list == &reverted);
    if (!more) return more;
    append(writes, std::move(more).value());
  }
  // A reset, or a merge, to a tree: what it holds that the index does not hold as it is. The state
  // the step starts from differs from the index only where earlier steps wrote, so this names
  // every file the step can write over (a merge may leave some of them as they are: a file its
  // other side holds unchanged from their base and this side deleted is named all the same). git
  // reads the name as its label first, then as any commit; a name that is neither stops the
  // rebase at that step, before anything is written.
  for (const auto& name : put_in_place) {
    auto target = full_commit(repo_path, "refs/rewritten/" + name);
    if (target && target->empty()) target = full_commit(repo_path, name);
    if (!target) return std::move(target).take_error();
    if (target->empty()) continue;
    auto more = writes_of_reset(repo_path, *target, false);
    if (!more) return more;
    append(writes, std::move(more).value());
  }
  // A merge fast-forwarded to the commit it is made after writes that commit's own change.
  for (const auto& hash : merged_as_made) {
    auto merge = full_commit(repo_path, hash);
    if (!merge) return std::move(merge).take_error();
    auto first = merge->empty() ? merge : full_commit(repo_path, *merge + "^1");
    if (!first) return std::move(first).take_error();
    if (first->empty()) continue;
    auto more = writes_between(repo_path, *first, *merge);
    if (!more) return more;
    append(writes, std::move(more).value());
  }
  return writes;
}

namespace {

// What the index holds at and below the candidate paths: each path with its mode.
Expected<std::map<std::string, std::string>> index_entries(const std::string& top,
                                                           const std::vector<std::string>& paths) {
  std::map<std::string, std::string> entries;
  // Asked in batches, so that no command line grows without a bound.
  constexpr std::size_t kBatch = 256;
  for (std::size_t at = 0; at < paths.size(); at += kBatch) {
    Args ls = {"ls-files", "-z", "--stage", "--"};
    for (std::size_t i = at; i < paths.size() && i < at + kBatch; ++i) ls.push_back(paths[i]);
    auto listed = must_succeed(run_git_bytes(top, literal_paths(std::move(ls))));
    if (!listed) return std::move(listed).take_error();
    // Sample entry: 100644 1f2e3d... 0<TAB>web/index.html (an unmerged path once per stage).
    for (const std::string_view entry : nul_words(listed->std_out)) {
      const std::size_t tab = entry.find('\t');
      if (tab == std::string_view::npos) continue;
      entries.emplace(std::string(entry.substr(tab + 1)), std::string(entry.substr(0, 6)));
    }
  }
  return entries;
}

bool exists_no_follow(const fs::path& path, fs::file_status* status = nullptr) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (status) *status = st;
  return !ec && fs::exists(st);
}

bool is_folder(const fs::file_status& st) { return fs::is_directory(st); }

bool empty_folder(const fs::path& path) {
  std::error_code ec;
  return fs::directory_iterator(path, ec) == fs::directory_iterator();
}

struct Walk {
  const fs::path& root;
  const std::map<std::string, std::string>& index;
  std::vector<std::string>& named;
  std::set<std::string>& seen;

  void name(const std::string& path) {
    if (seen.insert(path).second) named.push_back(path);
  }
  bool in_index(const std::string& path) const { return index.contains(path); }
  bool holds_entries_under(const std::string& folder) const {
    const std::string below = folder + "/";
    auto it = index.lower_bound(below);
    return it != index.end() && it->first.starts_with(below);
  }

  // A folder git would remove to write a file in its place: what it holds that the index does not.
  void folder(const std::string& path) {
    const fs::path at = root / fs::path(path);
    if (empty_folder(at)) return;
    auto gitlink = index.find(path);
    if (exists_no_follow(at / ".git") ||
        (gitlink != index.end() && gitlink->second == kGitlinkMode) || !holds_entries_under(path)) {
      name(path);
      return;
    }
    std::error_code ec;
    std::vector<std::string> children;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path().filename().string());
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
      const std::string inner = path + "/" + child;
      fs::file_status st;
      if (!exists_no_follow(root / fs::path(inner), &st)) continue;
      if (is_folder(st)) {
        folder(inner);
      } else if (!in_index(inner)) {
        name(inner);
      }
    }
  }
};

// Whether git checks submodules out with the superproject here (submodule.recurse).
bool recurses_into_submodules(const std::string& top) {
  auto set = run_git(top, {"config", "--type=bool", "--get", "submodule.recurse"});
  return set && set->success && trim(set->std_out) == "true";
}

// A checked-out submodule's HEAD, or the empty text when the folder holds none.
std::string submodule_head(const fs::path& folder) {
  if (!exists_no_follow(folder / ".git")) return std::string();
  auto head = run_git(folder.string(), {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
  return head && head->success ? std::string(trim(head->std_out)) : std::string();
}

}  // namespace

Expected<std::vector<std::string>> files_in_the_way(std::string_view repo_path,
                                                    const std::vector<TreeWrite>& writes) {
  auto top = top_of(repo_path);
  if (!top) return std::move(top).take_error();
  const fs::path root(*top);

  // What stands on disk where the writes go, in their order.
  enum class Kind { file, folder, fresh };
  struct Candidate {
    std::string path;
    Kind kind;
  };
  std::vector<Candidate> candidates;
  std::set<std::string> noted;
  const auto note = [&](const std::string& path, Kind kind) {
    if (noted.insert(path).second) candidates.push_back({path, kind});
  };
  for (const auto& w : writes) {
    if (w.shape == TreeWrite::Shape::removed) continue;
    // Each folder on the way: a file or a link there is replaced by a folder.
    bool on_disk = true;
    for (std::size_t slash = w.path.find('/'); on_disk && slash != std::string::npos;
         slash = w.path.find('/', slash + 1)) {
      const std::string prefix = w.path.substr(0, slash);
      fs::file_status st;
      on_disk = exists_no_follow(root / fs::path(prefix), &st);
      if (on_disk && !is_folder(st)) {
        note(prefix, Kind::file);
        on_disk = false;
      }
    }
    if (!on_disk) continue;
    fs::file_status st;
    if (!exists_no_follow(root / fs::path(w.path), &st)) continue;
    if (w.fresh) {
      note(w.path, Kind::fresh);
    } else if (!is_folder(st)) {
      note(w.path, Kind::file);
    } else if (w.shape != TreeWrite::Shape::gitlink) {
      note(w.path, Kind::folder);
    }
  }
  // What checking each submodule out with the superproject writes over, below its folder.
  std::vector<std::string> in_submodules;
  const bool recursing =
      std::any_of(writes.begin(), writes.end(),
                  [](const TreeWrite& w) { return w.shape == TreeWrite::Shape::gitlink; }) &&
      recurses_into_submodules(*top);
  for (const auto& w : writes) {
    if (!recursing || w.shape != TreeWrite::Shape::gitlink) continue;
    if (w.object.empty() || w.object.find_first_not_of('0') == std::string::npos) continue;
    const fs::path folder = root / fs::path(w.path);
    const std::string head = submodule_head(folder);
    if (head.empty() || head == w.object) continue;
    // A commit the submodule doesn't have: git's checkout of it fails before writing anything.
    auto inner = writes_between(folder.string(), head, w.object);
    if (!inner) continue;
    auto named = files_in_the_way(folder.string(), *inner);
    if (!named) return std::move(named).take_error();
    for (const auto& path : *named) in_submodules.push_back(w.path + "/" + path);
  }
  if (candidates.empty()) return in_submodules;

  std::vector<std::string> asked;
  for (const auto& c : candidates) asked.push_back(c.path);
  auto index = index_entries(*top, asked);
  if (!index) return std::move(index).take_error();

  std::vector<std::string> named;
  std::set<std::string> seen;
  Walk walk{root, *index, named, seen};
  for (const auto& c : candidates) {
    switch (c.kind) {
      case Kind::fresh: walk.name(c.path); break;
      case Kind::file:
        if (!walk.in_index(c.path)) walk.name(c.path);
        break;
      case Kind::folder: walk.folder(c.path); break;
    }
  }
  for (auto& path : in_submodules) walk.name(path);
  return named;
}

Expected<std::vector<std::string>> untracked_in_the_way(std::string_view repo_path,
                                                        std::string_view from,
                                                        std::string_view to) {
  auto writes = writes_between(repo_path, from, to);
  if (!writes) return std::move(writes).take_error();
  return files_in_the_way(repo_path, *writes);
}

Expected<std::vector<std::string>> untracked_in_the_way(std::string_view repo_path,
                                                        std::string_view target) {
  auto writes = writes_of_reset(repo_path, target);
  if (!writes) return std::move(writes).take_error();
  return files_in_the_way(repo_path, *writes);
}

namespace {

std::string listed_paths(const std::vector<std::string>& paths) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) {
    if (i > 0) text += ", ";
    text += paths[i];
  }
  if (paths.size() > kShown) text += " and " + std::to_string(paths.size() - kShown) + " more";
  return text;
}

}  // namespace

std::string untracked_in_the_way_text(const std::vector<std::string>& paths,
                                      OverwritingAction action) {
  const auto words = [&]() -> std::pair<std::string_view, std::string_view> {
    switch (action) {
      case OverwritingAction::undo: return {"undoing", "undo"};
      case OverwritingAction::reset: return {"resetting", "reset"};
      case OverwritingAction::revert: return {"reverting", "revert"};
      case OverwritingAction::stash: return {"applying the stash", "apply it"};
      case OverwritingAction::save_stash: return {"stashing", "stash"};
      case OverwritingAction::merge: return {"merging", "merge"};
      case OverwritingAction::rebase: return {"rebasing", "rebase"};
      case OverwritingAction::pull: return {"pulling", "pull"};
      case OverwritingAction::switch_branch: return {"switching branches", "switch"};
      case OverwritingAction::discard: return {"discarding", "discard"};
      case OverwritingAction::abort: return {"aborting", "abort"};
      case OverwritingAction::go_on: return {"continuing", "continue"};
    }
    return {"undoing", "undo"};
  }();
  return "these files aren't tracked, and " + std::string(words.first) +
         " would overwrite them: " + listed_paths(paths) + ". move or rename them first, then " +
         std::string(words.second) + ".";
}

Expected<std::optional<std::string>> write_refusal(std::string_view repo_path,
                                                   const Expected<std::vector<TreeWrite>>& writes,
                                                   OverwritingAction action) {
  if (!writes) return make_error(writes.error());
  auto named = files_in_the_way(repo_path, *writes);
  if (!named) return std::move(named).take_error();
  if (named->empty()) return std::optional<std::string>();
  return std::optional<std::string>(untracked_in_the_way_text(*named, action));
}

}  // namespace quarvel
