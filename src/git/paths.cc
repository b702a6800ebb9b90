#include "git/paths.h"

#include <system_error>

#include "git/runner.h"
#include "util/text.h"

namespace quarvel {
namespace fs = std::filesystem;

namespace {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool is_git_folder_name(std::string_view component) {
  return component.size() == 4 && to_lower_ascii(component) == ".git";
}

// True when `inner` is `outer` or lies below it; both absolute and normalised.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator of outer
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// git's message as one line: each line without git's "fatal: " or "error: ", trimmed, the lines
// joined by a space.
std::string one_line_reason(std::string_view text) {
  std::string out;
  for (auto line : split_lines(text)) {
    line = trim(line);
    for (std::string_view prefix : {"fatal: ", "error: "}) {
      if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    }
    line = trim(line);
    if (line.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(line);
  }
  return out;
}

}  // namespace

std::string no_worktree_text(const GitOutput& output) {
  const std::string lower = to_lower_ascii(output.std_err);
  // No repository in the folder or above it ("... (or any of the parent directories)", "... (or
  // any parent up to mount point ...)"), or no folder to look in.
  if (output.success || lower.find("not a git repository (or any") != std::string::npos ||
      lower.find("cannot change to") != std::string::npos) {
    return std::string(kNotARepositoryText);
  }
  if (lower.find("dubious ownership") != std::string::npos) return failure_text(output);
  const std::string reason = one_line_reason(failure_text(output));
  // A .git file (a linked worktree's, a submodule's) naming a folder that is no repository.
  constexpr std::string_view kGone = "not a git repository: ";
  if (to_lower_ascii(reason).starts_with(kGone)) {
    return std::string(kRepositoryGoneText) + reason.substr(kGone.size()) + ".";
  }
  return std::string(kRefusedRepositoryText) + reason;
}

Expected<FolderClass> classify_folder(std::string_view path) {
  auto out = run_git(
      path, {"rev-parse", "--is-inside-work-tree", "--is-bare-repository", "--absolute-git-dir"});
  if (!out) return std::move(out).take_error();
  const std::vector<std::string_view> lines = split_lines(out->std_out);
  const auto line = [&](std::size_t i) {
    return i < lines.size() ? trim(lines[i]) : std::string_view{};
  };
  if (!out->success || lines.empty()) {
    std::string text = no_worktree_text(*out);
    const FolderKind kind = text == kNotARepositoryText ? FolderKind::none : FolderKind::refused;
    return FolderClass{kind, std::move(text)};
  }
  if (line(0) == "true") return FolderClass{FolderKind::work_tree, ""};
  if (line(1) == "true") return FolderClass{FolderKind::bare, std::string(kBareRepositoryText)};
  // Inside the git folder of a repository with a working tree. Its usual place is the .git folder
  // at the top of that working tree.
  const fs::path git_dir{std::string(line(2))};
  if (is_git_folder_name(git_dir.filename().string()) && git_dir.has_parent_path()) {
    return FolderClass{FolderKind::git_folder,
                       std::string(kGitFolderAboveText) + git_dir.parent_path().string()};
  }
  return FolderClass{FolderKind::git_folder, std::string(kGitFolderText)};
}

Expected<std::string> worktree_top_level(std::string_view repo_path) {
  auto out = run_git(repo_path, {"rev-parse", "--show-toplevel"});
  if (!out) return std::move(out).take_error();
  std::string top(trim(out->std_out));
  if (out->success && !top.empty()) return top;
  // Say what the folder is instead: git's "this operation must be run in a work tree" is true of
  // a bare repository and of a .git folder alike.
  auto folder = classify_folder(repo_path);
  if (!folder) return std::move(folder).take_error();
  if (folder->kind == FolderKind::work_tree) return make_error(no_worktree_text(*out));
  return make_error(std::move(folder->text));
}

fs::path git_folder_of(std::string_view repo_path) {
  auto out = run_git(repo_path, {"rev-parse", "--absolute-git-dir"});
  if (out && out->success) {
    const std::string_view dir = trim(out->std_out);
    if (!dir.empty()) return fs::path(std::string(dir));
  }
  return fs::path(std::string(repo_path)) / ".git";
}

Status check_worktree_path(std::string_view path) {
  if (path.empty()) return make_error(std::string(kNoFilePathText));
  const fs::path as_path{std::string(path)};
  if (is_separator(path.front()) || as_path.has_root_name() || as_path.has_root_directory()) {
    return make_error(std::string(kPathOutsideText));
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (component == ".." || is_git_folder_name(component)) {
      return make_error(std::string(kPathOutsideText));
    }
    start = end + 1;
  }
  return ok_status();
}

Status refuse_lossy_name(std::string_view top, std::string_view path) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  if (path.find(kReplacement) == std::string_view::npos) return ok_status();
  auto out = must_succeed(run_git_bytes(
      top, {"--no-optional-locks", "status", "--porcelain=v1", "-z", "--ignored=no"}));
  if (!out) return std::move(out).take_error();
  // Each entry is "XY path", and a rename's old path follows as an entry of its own: both forms of
  // each entry are looked at (a refusal too many refuses, never acts).
  const auto reads_as_path = [&](std::string_view name) {
    if (name.empty() || is_valid_utf8(name)) return false;
    const std::string shown = decode_utf8_lossy(name);
    return shown == path || (shown.ends_with('/') && path.starts_with(shown));
  };
  std::string_view rest = out->std_out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    if (reads_as_path(entry) || (entry.size() > 3 && reads_as_path(entry.substr(3)))) {
      return make_error(std::string(kNameNotUtf8Text));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return ok_status();
}

Expected<WorktreePath> resolve_worktree_path(std::string_view repo_path, std::string_view path) {
  if (auto checked = check_worktree_path(path); !checked) return std::move(checked).take_error();
  auto top = worktree_top_level(repo_path);
  if (!top) return std::move(top).take_error();
  if (auto exact = refuse_lossy_name(*top, path); !exact) return std::move(exact).take_error();
  WorktreePath resolved{std::move(top).value(), std::string(path)};
  // A folder on the way may be a symbolic link to somewhere else (an untracked link, or a tracked
  // folder replaced by one): git's diffs and applies would then read and write the file there.
  if (auto on_disk = worktree_file_on_disk(resolved); !on_disk) {
    return std::move(on_disk).take_error();
  }
  return resolved;
}

Expected<fs::path> worktree_file_on_disk(const WorktreePath& checked) {
  std::error_code ec;
  const fs::path top = fs::weakly_canonical(fs::path(checked.top), ec);
  if (ec) return make_error(std::string(kPathOutsideText));
  fs::path file = top / fs::path(checked.path);
  // "notes/" names the folder notes; its parent is the top level.
  fs::path parent = file.has_filename() ? file.parent_path() : file.parent_path().parent_path();
  const fs::path real_parent = fs::weakly_canonical(parent, ec);
  if (ec || !lies_within(real_parent, top)) return make_error(std::string(kPathOutsideText));
  // A link inside the tree may lead into the repository's own folder ("gl/config" with gl -> .git):
  // what the folder resolves to must pass the same ".git" test as the path itself.
  for (const auto& component : real_parent.lexically_relative(top)) {
    if (is_git_folder_name(component.string())) return make_error(std::string(kPathOutsideText));
  }
  return file;
}

Args literal_paths(Args args) {
  args.insert(args.begin(), "--literal-pathspecs");
  return args;
}

}  // namespace quarvel
