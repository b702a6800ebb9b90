#include "git/commands/conflicts.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "git/commands/history_steps.h"
#include "git/paths.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel {

Expected<std::vector<std::string>> conflicted_files_blocking(std::string_view repo_path) {
  // Sample output (each unmerged path once, relative to the top level, as it is, NUL-terminated):
  //   "notes.txt\0caf\xc3\xa9.txt\0"
  // The plumbing diff-files compares with the index as it stands: unlike "diff", it never
  // refreshes the index, so a query that the page polls takes no lock that a user's own "git add"
  // could run into, and runs no index hook.
  auto out = run_git(repo_path, {"diff-files", "--name-only", "--diff-filter=U", "-z"});
  if (!out) return std::move(out).take_error();
  if (!out->success) return make_error(std::move(out->std_err));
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

// The whole file as text, or nothing when it cannot be read as UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
  // A symbolic link is not followed: it may lead out of the working tree, and git keeps a link's
  // target text, never conflict markers, for it.
  std::error_code ec;
  if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::regular) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(bytes).str();
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

Expected<bool> has_conflict_markers_blocking(std::string_view repo_path, std::string_view path) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto file = worktree_file_on_disk(*checked);
  if (!file) return std::move(file).take_error();
  const auto text = read_utf8_file(*file);
  return text && text_has_conflict_markers(*text);
}

void conflicted_files_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &conflicted_files_blocking);
}
void has_conflict_markers_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "path"}, &has_conflict_markers_blocking);
}

}  // namespace quarvel
