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

}  // namespace

std::string no_worktree_text(const GitOutput& output) {
  const bool refused_owner =
      to_lower_ascii(output.std_err).find("dubious ownership") != std::string::npos;
  if (!output.success && refused_owner) return failure_text(output);
  return std::string(kNotARepositoryText);
}

Expected<std::string> worktree_top_level(std::string_view repo_path) {
  auto out = run_git(repo_path, {"rev-parse", "--show-toplevel"});
  if (!out) return std::move(out).take_error();
  std::string top(trim(out->std_out));
  if (!out->success || top.empty()) return make_error(no_worktree_text(*out));
  return top;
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
