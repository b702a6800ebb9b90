#include "git/commands/working_tree.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "git/commands/diffs.h"
#include "git/commands/entry_shapes.h"
#include "git/commands/worktree_guard.h"
#include "git/mod.h"
#include "git/paths.h"
#include "git/repository_identity.h"
#include "git/runner.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {
namespace fs = std::filesystem;

namespace {

// Status reads must not take the index lock: the page polls while the user may run git elsewhere.
constexpr const char* kNoOptionalLocks = "--no-optional-locks";

// A run that must succeed, of a command that answers nothing.
Status ran_ok(Expected<GitOutput> out) {
  auto ran = must_succeed(std::move(out));
  if (!ran) return std::move(ran).take_error();
  return ok_status();
}

// Whether `ls-files --stage -z` lists the path itself as a submodule ("160000 <hash> 0\t<path>").
bool is_submodule_entry(std::string_view stage_z, std::string_view path) {
  const std::size_t tab = stage_z.find('\t');
  if (!stage_z.starts_with("160000 ") || tab == std::string_view::npos) return false;
  const std::string_view listed = stage_z.substr(tab + 1);
  return listed.substr(0, listed.find('\0')) == path;
}

std::string couldnt_remove(std::string_view path, const std::error_code& ec) {
  return std::string(kCouldntRemovePrefix) + std::string(path) + ": " + ec.message();
}

// Removes the file that git listed as untracked. Only a file (or a link) is removed, never a folder,
// and no link on the way is followed, even one swapped in after the checks.
Status remove_untracked(const WorktreePath& checked) {
  auto file = worktree_file_on_disk(checked);
  if (!file) return std::move(file).take_error();
  std::error_code ec = remove_file_beneath(fs::path(checked.top), checked.path);
  if (!ec) return ok_status();
  // A folder on the way became a link since the check: it may lead anywhere.
  if (ec == std::errc::too_many_symbolic_link_levels)
    return make_error(std::string(kPathOutsideText));
  return make_error(couldnt_remove(checked.path, ec));
}

}  // namespace

void write_json(JsonOut& out, const FileStatus& status) {
  out.begin_object()
      .member("path", status.path)
      .member("staged", status.staged)
      .member("status_label", status.status_label)
      .member("path_lossy", status.path_lossy)
      .end_object();
}

bool is_unmerged(char x, char y) {
  return x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D');
}

std::string status_label(char x, char y) {
  if (x == '?' && y == '?') return "untracked";
  if (is_unmerged(x, y)) return "conflicted";
  const bool staged = x != ' ' && x != '?';
  if (y == 'M') return staged ? "modified (+ more unstaged)" : "modified";
  if (staged) return y == 'D' ? "staged (+ deleted unstaged)" : "staged";
  if (y == 'D') return "deleted";
  if (y == 'T') return "type changed";
  return "changed";
}

std::vector<FileStatus> parse_status_z(std::string_view output) {
  std::vector<FileStatus> rows;
  // The rows of "D " entries by path (views into output), for an untracked entry of the same path.
  std::unordered_map<std::string_view, std::size_t> staged_deletions;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\0', pos);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view entry = output.substr(pos, end - pos);
    pos = end + 1;
    if (entry.size() <= 3) continue;
    const char x = entry[0];
    const char y = entry[1];
    const std::string_view path = entry.substr(3);
    // The old path of a rename or copy follows as an entry of its own.
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
      const std::size_t next = output.find('\0', pos);
      pos = next == std::string_view::npos ? output.size() : next + 1;
    }
    if (x == '?' && y == '?') {
      auto twin = staged_deletions.find(path);
      if (twin != staged_deletions.end()) {
        rows[twin->second].status_label = std::string(kStagedUntrackedOnDiskLabel);
        continue;
      }
    }
    if (x == 'D' && y == ' ') staged_deletions.emplace(path, rows.size());
    const bool staged = x != ' ' && x != '?' && !is_unmerged(x, y);
    rows.push_back({std::string(path), staged, status_label(x, y), !is_valid_utf8(path)});
  }
  return rows;
}

namespace {

// Whether the row's working-tree file is gone: deleted, or staged and then deleted.
bool deleted_on_disk(const FileStatus& row) {
  return row.status_label == "deleted" || row.status_label == "staged (+ deleted unstaged)";
}

// A tracked file the user replaced by a folder shows only as deleted: git's status never lists what
// the folder holds. Each file in it that git does not ignore is listed as untracked right after the
// deleted row, as `git status -uall` lists them, by the bytes git gave. Error: the runner's text,
// git's.
Status add_folders_in_place(std::string_view repo_path, std::vector<FileStatus>& rows) {
  std::optional<std::string> top;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!deleted_on_disk(rows[i])) continue;
    if (!top) {
      auto found = worktree_top_level(repo_path);
      if (!found) return std::move(found).take_error();
      top = std::move(found).value();
    }
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(fs::path(*top) / rows[i].path, ec))) continue;
    auto others = must_succeed(
        run_git_bytes(*top, literal_paths({"ls-files", "-z", "--others", "--exclude-standard", "--",
                                           rows[i].path + "/"})));
    if (!others) return std::move(others).take_error();
    std::vector<FileStatus> inside;
    for (std::string_view rest = others->std_out; !rest.empty();) {
      const std::size_t end = rest.find('\0');
      const std::string_view path = rest.substr(0, end);
      if (end > 0) inside.push_back({std::string(path), false, "untracked", !is_valid_utf8(path)});
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1, inside.begin(), inside.end());
    i += inside.size();
  }
  return ok_status();
}

}  // namespace

Expected<std::vector<FileStatus>> status_blocking(std::string_view repo_path) {
  // The names as git gave them: one that is not UTF-8 is marked, never read as another.
  auto out =
      must_succeed(run_git_bytes(repo_path, {kNoOptionalLocks, "status", "--porcelain=v1", "-z"}));
  if (!out) return std::move(out).take_error();
  std::vector<FileStatus> rows = parse_status_z(out->std_out);
  if (auto added = add_folders_in_place(repo_path, rows); !added)
    return std::move(added).take_error();
  return rows;
}

Status stage_file_blocking(std::string_view repo_path, std::string_view path) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  return ran_ok(run_git(checked->top, literal_paths({"add", "--", checked->path})));
}

Status unstage_file_blocking(std::string_view repo_path, std::string_view path) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto restored =
      run_git(checked->top, literal_paths({"restore", "--staged", "--", checked->path}));
  if (!restored || restored->success) return ran_ok(restored);
  // Before the first commit there is no HEAD to restore from: taking the path out of the index is
  // what unstaging means there.
  auto head = run_git(checked->top, {"rev-parse", "--verify", "--quiet", "HEAD"});
  if (!head) return std::move(head).take_error();
  // With a HEAD to restore from, the restore's own failure is the answer.
  if (head->success) return make_error(failure_text(*restored));
  return ran_ok(
      run_git(checked->top, literal_paths({"rm", "--cached", "--quiet", "--", checked->path})));
}

Status discard_file_blocking(std::string_view repo_path, std::string_view path) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  // A path through a link to a folder elsewhere is refused before git is even asked.
  auto on_disk = worktree_file_on_disk(*checked);
  if (!on_disk) return std::move(on_disk).take_error();
  auto tracked =
      run_git(checked->top,
              literal_paths({"ls-files", "--stage", "-z", "--error-unmatch", "--", checked->path}));
  if (!tracked) return std::move(tracked).take_error();
  if (tracked->success) {
    // git's restore leaves a submodule as it is, and answers success.
    if (is_submodule_entry(tracked->std_out, checked->path)) {
      return make_error(submodule_discard_text(checked->path));
    }
    // The restore writes the index's version: a folder of the user's standing where the index has
    // the file (a tracked file replaced by a folder of new files) would go with what it holds.
    auto refusal = write_refusal(checked->top, writes_from_index(checked->top, {checked->path}),
                                 OverwritingAction::discard);
    if (!refusal) return std::move(refusal).take_error();
    if (*refusal) return make_error(std::move(**refusal));
    return ran_ok(run_git(checked->top, literal_paths({"restore", "--", checked->path})));
  }
  // A failed lookup alone proves nothing (a broken index, a time-out): delete only what git itself
  // lists as untracked.
  auto others = must_succeed(
      run_git(checked->top, literal_paths({"ls-files", "-z", "--others", "--", checked->path})));
  if (!others) return std::move(others).take_error();
  if (others->std_out.empty()) {
    std::error_code ec;
    if (fs::symlink_status(*on_disk, ec).type() == fs::file_type::not_found) {
      return make_error(
          couldnt_remove(path, std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    return make_error(std::string(kCouldntRemovePrefix) + std::string(path) +
                      ": git doesn't list it as an untracked file.");
  }
  return remove_untracked(*checked);
}

namespace {

// What the graph, the header and the tabs show of the refs: every ref with its object and upstream.
// It reads the ref files and packed-refs, never the history.
const Args kFingerprintRefArgs = {"for-each-ref", "--format=%(objectname) %(refname) %(upstream)"};

// The content of the changed files as the disk has it: status lists a file as modified however
// often it changes again, so each file it lists as changed in the working tree (or untracked) adds
// its size and times. `listed` is `status --porcelain -z`: "XY path", with the original path of a
// rename or copy after it; paths are relative to the top level.
std::string changed_files_stamp(std::string_view top, std::string_view listed) {
  std::string stamp;
  while (!listed.empty()) {
    const std::size_t end = listed.find('\0');
    const std::string_view item = listed.substr(0, end);
    listed.remove_prefix(end == std::string_view::npos ? listed.size() : end + 1);
    if (item.size() < 4) continue;
    const char index = item[0], tree = item[1];
    if (index == 'R' || index == 'C') {
      // The original path follows as an item of its own.
      const std::size_t next = listed.find('\0');
      listed.remove_prefix(next == std::string_view::npos ? listed.size() : next + 1);
    }
    if (tree == ' ') continue;
    const std::string_view path = item.substr(3);
    const auto found = file_stamp(fs::path(std::string(top)) / fs::path(std::string(path)), false);
    stamp += path;
    if (found) {
      stamp += ' ' + std::to_string(found->size) + ' ' + std::to_string(found->modified_ns) + ' ' +
               std::to_string(found->changed_ns) + ' ' + std::to_string(found->inode);
    }
    stamp += '\n';
  }
  return stamp;
}

std::string hex_digest(std::string_view text) {
  // FNV-1a: the fingerprint is only ever compared for equality.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = kDigits[hash & 15];
  return out;
}

}  // namespace

Expected<std::string> repo_fingerprint_blocking(std::string_view repo_path) {
  // The watcher asks for this every poll and every refresh waits for it: HEAD, the branch name, the
  // refs and the top level are read beside the status, the slow one, instead of before it. When no
  // thread can be started they are read here, one after the other.
  const std::string repo(repo_path);
  // Which repository the path reaches, taken before git reads: another one put in its place is
  // another fingerprint even when its HEAD, refs and files look alike.
  const std::string identity = repository_identity(repo_path);
  std::optional<std::future<Expected<GitOutput>>> head_query, refs_query, top_query;
  std::optional<std::future<Expected<std::string>>> branch_query;
  try {
    head_query = std::async(std::launch::async, [repo] {
      return run_git(repo, {"rev-parse", "HEAD"});
    });
    branch_query = std::async(std::launch::async, [repo] { return current_branch(repo); });
    refs_query =
        std::async(std::launch::async, [repo] { return run_git(repo, kFingerprintRefArgs); });
    top_query = std::async(std::launch::async, [repo] {
      return run_git(repo, {"rev-parse", "--show-toplevel"});
    });
  } catch (const std::system_error&) {
  }
  auto status = run_git(repo_path, {kNoOptionalLocks, "status", "--porcelain", "-z"});
  auto head = head_query ? head_query->get() : run_git(repo_path, {"rev-parse", "HEAD"});
  auto branch = branch_query ? branch_query->get() : current_branch(repo_path);
  auto refs = refs_query ? refs_query->get() : run_git(repo_path, kFingerprintRefArgs);
  auto top = top_query ? top_query->get() : run_git(repo_path, {"rev-parse", "--show-toplevel"});
  if (!head) return std::move(head).take_error();
  if (!branch) return std::move(branch).take_error();
  if (!status) return std::move(status).take_error();
  if (!refs) return std::move(refs).take_error();
  if (!top) return std::move(top).take_error();
  // Everything but HEAD and the branch goes into one digest: the status of a large working tree and
  // the refs of many branches would make each poll's answer as long as they are.
  std::string summed = identity;
  summed += '\0';
  summed += refs->std_out;
  summed += '\0';
  summed += status->std_out;
  summed += '\0';
  if (top->success) summed += changed_files_stamp(trim(top->std_out), status->std_out);
  return std::string(trim(head->std_out)) + "|" + *branch + "|" + hex_digest(summed);
}

namespace {

// The folders a fingerprint depends on: the working tree and the repository's own folder (and the common
// one of a linked worktree), the object store and the reflogs left out. None without a working tree.
std::unique_ptr<TreeWatch> watch_repository(std::string_view repo_path) {
  auto where = run_git(repo_path, {"rev-parse", "--path-format=absolute", "--show-toplevel",
                                   "--git-dir", "--git-common-dir"});
  if (!where || !where->success) return nullptr;
  const auto lines = split_lines(where->std_out);
  if (lines.size() != 3 || lines[0].empty()) return nullptr;
  std::vector<TreeWatch::Tree> trees{{fs::path(lines[0]), {}}};
  const std::vector<std::string> git_skipped{"objects", "logs", "modules", "lfs"};
  trees.push_back({fs::path(lines[1]), git_skipped});
  if (lines[2] != lines[1]) trees.push_back({fs::path(lines[2]), git_skipped});
  auto watch = TreeWatch::start(trees, FingerprintWatches::kMaxFolders);
  if (!watch) return nullptr;
  return std::make_unique<TreeWatch>(std::move(*watch));
}

}  // namespace

Expected<std::string> FingerprintWatches::fingerprint(std::string_view repo_path) {
  const auto now = std::chrono::steady_clock::now();
  std::unique_ptr<TreeWatch> watch;
  {
    std::lock_guard lock(mu_);
    auto kept = std::find_if(kept_.begin(), kept_.end(),
                             [&](const Kept& k) { return k.repo_path == repo_path; });
    // A watch sees the folders it was started on: another repository put at the path (the folder
    // moved aside, a link repointed) is told by the path's identity, which is read every poll.
    if (kept != kept_.end() && kept->watch && !kept->watch->changed() &&
        kept->identity == repository_identity(repo_path)) {
      if (now - kept->taken < recheck_) {
        std::rotate(kept, kept + 1, kept_.end());
        return kept_.back().fingerprint;
      }
      // The recheck: the watch has seen nothing since before the last read, so it still covers this one.
      watch = std::move(kept->watch);
    }
  }
  // The watch starts before git reads, so a change made while it reads is seen at the next poll.
  const bool started = watch == nullptr;
  if (started) watch = watch_repository(repo_path);
  std::string identity = repository_identity(repo_path);
  auto fingerprint = repo_fingerprint_blocking(repo_path);
  std::lock_guard lock(mu_);
  ++git_reads_;
  if (started && watch) ++watches_started_;
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                             [&](const Kept& k) { return k.repo_path == repo_path; }),
              kept_.end());
  if (!fingerprint) return fingerprint;
  if (kept_.size() >= kRepositories) kept_.erase(kept_.begin());
  kept_.push_back(
      {std::string(repo_path), *fingerprint, std::move(identity), std::move(watch), now});
  return fingerprint;
}

std::size_t FingerprintWatches::git_reads() const {
  std::lock_guard lock(mu_);
  return git_reads_;
}

std::size_t FingerprintWatches::watches_started() const {
  std::lock_guard lock(mu_);
  return watches_started_;
}

void status_entry(CommandCall call, Runtime& rt) {
  repo_entry(std::move(call), rt, [](const std::string& repo) { return status_blocking(repo); });
}

void stage_file_entry(CommandCall call, Runtime& rt) {
  repo_file_entry(std::move(call), rt, [](const std::string& repo, const std::string& path) {
    return stage_file_blocking(repo, path);
  });
}

void unstage_file_entry(CommandCall call, Runtime& rt) {
  repo_file_entry(std::move(call), rt, [](const std::string& repo, const std::string& path) {
    return unstage_file_blocking(repo, path);
  });
}

void discard_file_entry(CommandCall call, Runtime& rt) {
  repo_file_entry(std::move(call), rt, [](const std::string& repo, const std::string& path) {
    return discard_file_blocking(repo, path);
  });
}

void repo_fingerprint_entry(CommandCall call, Runtime& rt) {
  repo_entry(std::move(call), rt,
             [watches = &rt.shared<FingerprintWatches>()](const std::string& repo) {
               return watches->fingerprint(repo);
             });
}

}  // namespace quarvel
