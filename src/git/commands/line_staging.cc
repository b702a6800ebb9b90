#include "git/commands/line_staging.h"

#include "git/commands/diffs.h"
#include "git/paths.h"
#include "util/text.h"

namespace quarvel {

namespace {

void write_context(std::string& body, std::string_view line) {
  body.push_back(' ');
  if (!line.empty()) body.append(line.substr(1));
  body.push_back('\n');
}

void write_unchanged(std::string& body, std::string_view line) {
  body.append(line);
  body.push_back('\n');
}

}  // namespace

std::string as_modification_header(std::string_view header) {
  std::string out;
  std::string new_name;
  bool is_new_file = false;
  for (std::string_view line : split_lines(header)) {
    if (line.starts_with("+++ ")) new_name = std::string(line.substr(4));
    if (line.starts_with("new file mode ")) is_new_file = true;
  }
  if (!is_new_file) return std::string(header);
  // "b/name" or, quoted, "\"b/name\"": the same file on the old side is "a/name".
  std::string old_name = new_name;
  const std::size_t prefix = old_name.starts_with('"') ? 1 : 0;
  if (old_name.compare(prefix, 2, "b/") == 0) old_name[prefix] = 'a';
  for (std::string_view line : split_lines(header)) {
    if (line.starts_with("new file mode ") || line.starts_with("index ")) continue;
    if (!out.empty()) out.push_back('\n');
    if (line == "--- /dev/null") {
      out += "--- " + old_name;
    } else {
      out.append(line);
    }
  }
  return out;
}

std::optional<std::string> rebuild_hunk(std::string_view hunk, const std::set<std::uint64_t>& lines,
                                        LineDirection direction) {
  std::string body;
  body.reserve(hunk.size() + 16);
  bool previous_written = true;
  bool selected_change = false;
  std::uint64_t number = 0;
  std::size_t start = 0;
  while (start <= hunk.size()) {
    std::size_t end = hunk.find('\n', start);
    if (end == std::string_view::npos) end = hunk.size();
    std::string_view line = hunk.substr(start, end - start);
    start = end + 1;
    const std::uint64_t n = number++;
    if (n == 0) {
      write_unchanged(body, line);
      continue;
    }
    const char sign = line.empty() ? ' ' : line.front();
    if (sign == '\\') {
      // The marker belongs to the line before it: it goes where that line went.
      if (previous_written) write_unchanged(body, line);
      continue;
    }
    const bool change = sign == '+' || sign == '-';
    if (lines.contains(n)) {
      if (change) {
        write_unchanged(body, line);
        selected_change = true;
      } else {
        write_context(body, line);
      }
      previous_written = true;
      continue;
    }
    const bool dropped = (sign == '+' && direction == LineDirection::forward) ||
                         (sign == '-' && direction == LineDirection::reversed);
    if (dropped) {
      previous_written = false;
    } else {
      write_context(body, line);
      previous_written = true;
    }
  }
  if (!selected_change) return std::nullopt;
  return body;
}

Status apply_hunk_lines(std::string_view repo_path, std::string_view path, std::uint64_t hunk_index,
                        const std::set<std::uint64_t>& lines, LineDirection direction,
                        const Args& apply_args, bool staged_diff) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto diff = staged_diff
                  ? run_git(checked->top, patch_diff_args({"--cached", "--", checked->path}))
                  : working_diff(checked->top, path);
  if (!diff) return std::move(diff).take_error();
  if (!diff->success) return make_error(failure_text(*diff));
  // The patch goes back to git: carriage returns stay, or a CRLF file's lines would not match.
  auto parsed = parse_hunks(diff->std_out, LineEnds::keep);
  if (hunk_index >= parsed.hunks.size()) return make_error(std::string(kStaleHunkText));
  auto body = rebuild_hunk(parsed.hunks[hunk_index], lines, direction);
  if (!body) return make_error(std::string(kSelectLinesText));
  // Taking some lines back out of a new file leaves the file in place: git only accepts that as a
  // change of an existing file, not as the removal of the new one.
  const bool leaves_lines = body->find("\n ") != std::string::npos;
  const std::string header = direction == LineDirection::reversed && leaves_lines
                                 ? as_modification_header(parsed.header)
                                 : parsed.header;
  const std::string patch = header + "\n" + *body;
  auto applied = run_git(checked->top, apply_args, patch);
  if (!applied) return std::move(applied).take_error();
  if (!applied->success) return make_error(failure_text(*applied));
  return ok_status();
}

namespace {

std::set<std::uint64_t> as_set(const std::vector<std::uint64_t>& lines) {
  return {lines.begin(), lines.end()};
}

}  // namespace

Status stage_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                 std::uint64_t hunk_index, const std::vector<std::uint64_t>& lines) {
  return apply_hunk_lines(repo_path, path, hunk_index, as_set(lines), LineDirection::forward,
                          {"apply", "--cached", "--recount"}, false);
}

Status discard_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                   std::uint64_t hunk_index,
                                   const std::vector<std::uint64_t>& lines) {
  return apply_hunk_lines(repo_path, path, hunk_index, as_set(lines), LineDirection::reversed,
                          {"apply", "--reverse", "--recount"}, false);
}

Status unstage_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                   std::uint64_t hunk_index,
                                   const std::vector<std::uint64_t>& lines) {
  return apply_hunk_lines(repo_path, path, hunk_index, as_set(lines), LineDirection::reversed,
                          {"apply", "--cached", "--reverse", "--recount"}, true);
}

namespace {

template <class Body>
void hunk_lines_entry(CommandCall call, Runtime& rt, Body body) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto path = args.text("path");
  auto hunk_index = args.u64("hunkIndex");
  auto lines = args.u64_list("lines");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), path = std::move(*path), hunk_index = *hunk_index,
            lines = std::move(*lines),
            body = std::move(body)] { return body(repo_path, path, hunk_index, lines); });
}

}  // namespace

void stage_hunk_lines_entry(CommandCall call, Runtime& rt) {
  hunk_lines_entry(std::move(call), rt, [](const auto&... a) { return stage_hunk_lines_blocking(a...); });
}

void unstage_hunk_lines_entry(CommandCall call, Runtime& rt) {
  hunk_lines_entry(std::move(call), rt,
                   [](const auto&... a) { return unstage_hunk_lines_blocking(a...); });
}

void discard_hunk_lines_entry(CommandCall call, Runtime& rt) {
  hunk_lines_entry(std::move(call), rt,
                   [](const auto&... a) { return discard_hunk_lines_blocking(a...); });
}

}  // namespace quarvel
