#include "git/commands/conflicts.h"

#include <system_error>

#include "git/commands/history_steps.h"
#include "git/paths.h"
#include "git/runner.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {

Expected<std::vector<std::string>> conflicted_files_blocking(std::string_view repo_path) {
  // Sample output (each unmerged path once, relative to the top level, as it is, NUL-terminated):
  //   "notes.txt\0caf\xc3\xa9.txt\0"
  // The plumbing diff-files compares with the index as it stands: unlike "diff", it never
  // refreshes the index, so a query that the page polls takes no lock that a user's own "git add"
  // could run into, and runs no index hook.
  auto out =
      must_succeed(run_git(repo_path, {"diff-files", "--name-only", "--diff-filter=U", "-z"}));
  if (!out) return std::move(out).take_error();
  std::vector<std::string> files;
  std::string_view rest = out->std_out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view name = rest.substr(0, end);
    if (!name.empty()) files.emplace_back(name);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return files;
}

bool is_conflict_marker_line(std::string_view line) {
  constexpr std::string_view kOurs = "<<<<<<<";
  constexpr std::string_view kSplit = "=======";
  constexpr std::string_view kTheirs = ">>>>>>>";
  if (line == kOurs || line == kSplit || line == kTheirs) return true;
  // A label after the run of seven must be set off by a space: an eighth "<" is not a marker.
  const bool opens = line.starts_with(kOurs) || line.starts_with(kTheirs);
  return opens && line.size() > kOurs.size() && line[kOurs.size()] == ' ';
}

bool text_has_conflict_markers(std::string_view text) {
  for (auto line : split_lines(text)) {
    if (is_conflict_marker_line(line)) return true;
  }
  return false;
}

namespace {

// Files larger than this are not read for markers: the check answers an error rather than a guess.
constexpr std::size_t kMarkerFileBound = 256u * 1024 * 1024;

// The whole file as text, or nothing when it cannot be read as UTF-8 (or is no regular file).
Expected<std::optional<std::string>> read_utf8_file(const std::filesystem::path& file) {
  // A symbolic link is not followed: it may lead out of the working tree, and git keeps a link's
  // target text, never conflict markers, for it. A FIFO or a device is never opened for reading.
  BoundedRead read = read_regular_file(file, kMarkerFileBound, false);
  switch (read.outcome) {
    case BoundedRead::Outcome::ok: break;
    case BoundedRead::Outcome::too_large:
      return make_error("that file is too large to check for conflict markers.");
    default: return std::optional<std::string>{};
  }
  if (!is_valid_utf8(read.text)) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(read.text)};
}

}  // namespace

Expected<bool> has_conflict_markers_blocking(std::string_view repo_path, std::string_view path) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto file = worktree_file_on_disk(*checked);
  if (!file) return std::move(file).take_error();
  auto text = read_utf8_file(*file);
  if (!text) return std::move(text).take_error();
  return *text && text_has_conflict_markers(**text);
}

void conflicted_files_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &conflicted_files_blocking);
}
void has_conflict_markers_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "path"}, &has_conflict_markers_blocking);
}

}  // namespace quarvel
