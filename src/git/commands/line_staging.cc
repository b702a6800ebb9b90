#include "git/commands/line_staging.h"

#include "git/commands/diffs.h"
#include "git/commands/entry_shapes.h"
#include "git/paths.h"
#include "util/text.h"

namespace quarvel {

namespace {

// "b/name" or, quoted, "\"b/name\"" as the same file on the other side: "a/name" (and back).
std::string on_other_side(std::string name, char from, char to) {
  const std::size_t prefix = name.starts_with('"') ? 1 : 0;
  if (name.size() >= prefix + 2 && name[prefix] == from && name[prefix + 1] == '/') {
    name[prefix] = to;
  }
  return name;
}

// Whether a diff header creates the file (its old side is /dev/null), deletes it, or changes it.
enum class FileChange { created, deleted, changed };

FileChange file_change(std::string_view header) {
  for (std::string_view line : split_lines(header)) {
    if (line.starts_with("new file mode ")) return FileChange::created;
    if (line.starts_with("deleted file mode ")) return FileChange::deleted;
  }
  return FileChange::changed;
}

// One added, removed or context line of a hunk as written (an empty line is context with empty
// text).
struct RawLine {
  char sign = ' ';
  std::string_view text;    // after the sign
  std::string_view marker;  // the backslash line after it (its side ends without a line feed)
  bool selected = false;    // an added or removed line in the selection
};

// One line of the rebuilt patch, with what it is on the side the patch is applied to (the base)
// and in what that side becomes (the result). The two texts differ only for a line that ends the
// file on one side without a line feed and goes on on the other (below).
struct HunkLine {
  std::string_view base_text;
  std::string_view base_marker;  // the base side ends after it without a line feed
  std::string_view result_text;
  std::string_view result_marker;  // its own side ends after it without a line feed
  bool in_base = false;
  bool in_result = false;
};

// The text of a line without the carriage return of its line end.
std::string_view without_cr(std::string_view text) {
  return text.ends_with('\r') ? text.substr(0, text.size() - 1) : text;
}

// A line that ends one side of the file without a line feed while the other side goes on after it
// is the same line on both sides, yet git's diff shows it removed and added again, each half at the
// end of its own run of the change ("-b", "-c", "\", "+B", "+c", "+d" for a, b, c becoming a, B, c,
// d). Rebuilt in that order, a line the user kept would land after the added lines they picked (a,
// c, B). The halves of such a line: the one with the marker (ending its side) and the first line of
// the same text without one among the other side's lines of the same change.
struct SplitLine {
  std::size_t removed;
  std::size_t added;
};

std::optional<SplitLine> split_line(const std::vector<RawLine>& raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char sign = raw[i].sign;
    if (raw[i].marker.empty() || (sign != '-' && sign != '+')) continue;
    // The change it belongs to: the run of removed and added lines around it.
    std::size_t first = i;
    while (first > 0 && raw[first - 1].sign != ' ') --first;
    std::size_t last = i;
    while (last + 1 < raw.size() && raw[last + 1].sign != ' ') ++last;
    const char other = sign == '-' ? '+' : '-';
    for (std::size_t j = first; j <= last; ++j) {
      if (raw[j].sign == other && raw[j].marker.empty() &&
          without_cr(raw[j].text) == without_cr(raw[i].text)) {
        return sign == '-' ? SplitLine{i, j} : SplitLine{j, i};
      }
    }
  }
  return std::nullopt;
}

void write_line(std::string& body, char sign, std::string_view text, std::string_view marker) {
  body.push_back(sign);
  body.append(text);
  body.push_back('\n');
  if (!marker.empty()) {
    body.append(marker);
    body.push_back('\n');
  }
}

// Whether the side the rebuilt patch produces holds any line: the new side (context and added
// lines) of a forward patch, the old side (context and removed lines) of a reversed one.
bool result_has_lines(std::string_view body, LineDirection direction) {
  const char result_sign = direction == LineDirection::forward ? '+' : '-';
  bool first = true;
  for (std::string_view line : split_lines(body)) {
    if (first) {
      first = false;
      continue;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == result_sign)) return true;
  }
  return false;
}

}  // namespace

std::string as_modification_header(std::string_view header) {
  const FileChange change = file_change(header);
  if (change == FileChange::changed) return std::string(header);
  std::string old_name;
  std::string new_name;
  for (std::string_view line : split_lines(header)) {
    if (line.starts_with("--- ")) old_name = std::string(line.substr(4));
    if (line.starts_with("+++ ")) new_name = std::string(line.substr(4));
  }
  std::string out;
  for (std::string_view line : split_lines(header)) {
    if (line.starts_with("new file mode ") || line.starts_with("deleted file mode ") ||
        line.starts_with("index ")) {
      continue;
    }
    if (!out.empty()) out.push_back('\n');
    if (line == "--- /dev/null") {
      out += "--- " + on_other_side(new_name, 'b', 'a');
    } else if (line == "+++ /dev/null") {
      out += "+++ " + on_other_side(old_name, 'a', 'b');
    } else {
      out.append(line);
    }
  }
  return out;
}

std::optional<std::string> rebuild_hunk(std::string_view hunk, const std::set<std::uint64_t>& lines,
                                        LineDirection direction) {
  // The patch goes to the base side (the old side when staging, the new side when a reversed
  // patch takes changes back out) and must match it line for line, line ends included. What
  // that side becomes holds its context, its own changed lines that are not selected and the
  // other side's lines that are.
  const char base_sign = direction == LineDirection::forward ? '-' : '+';
  std::string_view at_line;
  std::vector<RawLine> raw;
  bool selected_change = false;
  std::uint64_t number = 0;
  std::size_t start = 0;
  while (start <= hunk.size()) {
    std::size_t end = hunk.find('\n', start);
    if (end == std::string_view::npos) end = hunk.size();
    const std::string_view line = hunk.substr(start, end - start);
    start = end + 1;
    const std::uint64_t n = number++;
    if (n == 0) {
      at_line = line;
      continue;
    }
    const char sign = line.empty() ? ' ' : line.front();
    if (sign == '\\') {
      // The marker belongs to the line before it, on that line's side.
      if (!raw.empty()) raw.back().marker = line;
      continue;
    }
    const bool change = sign == '+' || sign == '-';
    const bool selected = change && lines.contains(n);
    raw.push_back({change ? sign : ' ', line.empty() ? line : line.substr(1), {}, selected});
    selected_change = selected_change || selected;
  }
  if (!selected_change) return std::nullopt;

  const auto as_line = [&](const RawLine& line) {
    HunkLine out;
    out.base_text = out.result_text = line.text;
    out.base_marker = out.result_marker = line.marker;
    out.in_base = line.sign == ' ' || line.sign == base_sign;
    out.in_result = line.sign == ' ' || (line.sign == base_sign) != line.selected;
    return out;
  };
  std::vector<HunkLine> parsed;
  parsed.reserve(raw.size());
  const auto split = split_line(raw);
  // Taken as one line when it ends up in the result once or not at all; kept on its base half and
  // added on the other, it is there twice, and the halves stay where git put them.
  std::optional<HunkLine> joined;
  if (split) {
    const RawLine& base = raw[base_sign == '-' ? split->removed : split->added];
    const RawLine& other = raw[base_sign == '-' ? split->added : split->removed];
    if (base.selected || !other.selected) {
      const RawLine& kept = base.selected ? other : base;
      joined = HunkLine{base.text,   base.marker, kept.text,
                        kept.marker, true,        !base.selected || other.selected};
    }
  }
  if (joined) {
    // The change in the order of the file: its removed and added lines before the split line, the
    // line, then the rest of each.
    std::size_t first = split->removed;
    while (first > 0 && raw[first - 1].sign != ' ') --first;
    std::size_t last = split->added;
    while (last + 1 < raw.size() && raw[last + 1].sign != ' ') ++last;
    for (std::size_t i = 0; i < first; ++i) parsed.push_back(as_line(raw[i]));
    const auto take = [&](char sign, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        if (raw[i].sign == sign) parsed.push_back(as_line(raw[i]));
      }
    };
    take('-', first, split->removed);
    take('+', first, split->added);
    parsed.push_back(*joined);
    take('-', split->removed + 1, last + 1);
    take('+', split->added + 1, last + 1);
    for (std::size_t i = last + 1; i < raw.size(); ++i) parsed.push_back(as_line(raw[i]));
  } else {
    for (const RawLine& line : raw) parsed.push_back(as_line(line));
  }

  // A side that ends without a line feed ends inside this hunk, and so does the result: its last
  // line keeps the line end it had on its own side; every other line of it has one.
  std::size_t last_result = parsed.size();
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (parsed[i].in_result) last_result = i;
  }
  // A line that gains a line feed takes the carriage return of the file's other lines with it.
  std::string_view gained_cr;
  for (const RawLine& line : raw) {
    if (line.marker.empty() && line.text.ends_with('\r')) gained_cr = "\r";
  }
  const char result_only = direction == LineDirection::forward ? '+' : '-';
  std::string body;
  body.reserve(hunk.size() + 16);
  body.append(at_line);
  body.push_back('\n');
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const HunkLine& line = parsed[i];
    const std::string_view base_marker = line.in_base ? line.base_marker : std::string_view{};
    const std::string_view result_marker =
        line.in_result && i == last_result ? line.result_marker : std::string_view{};
    if (line.in_base && line.in_result && line.base_text == line.result_text &&
        base_marker.empty() == result_marker.empty()) {
      write_line(body, ' ', line.base_text, base_marker);
      continue;
    }
    // Only one side has it, or the two end it differently: a removal and an addition, the old
    // side's line first.
    std::string result_text(line.result_text);
    // A line that ended its side without a line feed and is followed by another in the result
    // gets one. (A line that already ends in a carriage return, the first half of its line end,
    // gets only the line feed.)
    if (line.in_result && !line.result_marker.empty() && result_marker.empty() &&
        !line.result_text.ends_with('\r')) {
      result_text += gained_cr;
    }
    const bool result_first = result_only == '-';
    if (line.in_result && result_first) write_line(body, result_only, result_text, result_marker);
    if (line.in_base) write_line(body, base_sign, line.base_text, base_marker);
    if (line.in_result && !result_first) write_line(body, result_only, result_text, result_marker);
  }
  return body;
}

Status apply_hunk_lines(std::string_view repo_path, std::string_view path, ShownHunk shown,
                        const std::set<std::uint64_t>& lines, LineDirection direction,
                        const Args& apply_args, DiffSide side) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto diff =
      must_succeed(side == DiffSide::staged
                       ? read_diff(checked->top, patch_diff_args({"--cached", "--", checked->path}))
                       : working_diff(checked->top, path));
  if (!diff) return std::move(diff).take_error();
  // The patch goes back to git: carriage returns stay, or a CRLF file's lines would not match.
  auto parsed = parse_hunks(diff->std_out, LineEnds::keep);
  if (parsed.several_files) return make_error(std::string(kTypeChangeText));
  // The line numbers point into the hunk the view showed; against any other text they would pick
  // lines the user never saw.
  if (auto same = check_shown_hunk(diff->std_out, shown); !same) return same;
  // Applied to the working tree, a submodule's lines change nothing there and git answers success.
  if (side == DiffSide::working && direction == LineDirection::reversed &&
      is_submodule_diff(parsed)) {
    return make_error(submodule_discard_text(checked->path));
  }
  auto body = rebuild_hunk(parsed.hunks[shown.index], lines, direction);
  if (!body) return make_error(std::string(kSelectLinesText));
  // A patch that takes away the whole file (a new file's lines taken back out, a deleted file's
  // removal staged) but leaves some of its lines in place: git only accepts that as a change of
  // the file, not as its removal.
  const FileChange change = file_change(parsed.header);
  const bool removes_file =
      (change == FileChange::created && direction == LineDirection::reversed) ||
      (change == FileChange::deleted && direction == LineDirection::forward);
  const std::string header = removes_file && result_has_lines(*body, direction)
                                 ? as_modification_header(parsed.header)
                                 : parsed.header;
  const std::string patch = header + "\n" + *body;
  auto applied = must_succeed(run_git(checked->top, apply_args, patch));
  if (!applied) return std::move(applied).take_error();
  return ok_status();
}

namespace {

std::set<std::uint64_t> as_set(const std::vector<std::uint64_t>& lines) {
  return {lines.begin(), lines.end()};
}

}  // namespace

Status stage_hunk_lines_blocking(std::string_view repo_path, std::string_view path, ShownHunk shown,
                                 const std::vector<std::uint64_t>& lines) {
  return apply_hunk_lines(repo_path, path, shown, as_set(lines), LineDirection::forward,
                          {"apply", "--cached", "--recount"}, DiffSide::working);
}

Status discard_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                   ShownHunk shown, const std::vector<std::uint64_t>& lines) {
  return apply_hunk_lines(repo_path, path, shown, as_set(lines), LineDirection::reversed,
                          {"apply", "--reverse", "--recount"}, DiffSide::working);
}

Status unstage_hunk_lines_blocking(std::string_view repo_path, std::string_view path,
                                   ShownHunk shown, const std::vector<std::uint64_t>& lines) {
  return apply_hunk_lines(repo_path, path, shown, as_set(lines), LineDirection::reversed,
                          {"apply", "--cached", "--reverse", "--recount"}, DiffSide::staged);
}

namespace {

// The hunk's text is the hunk as the view showed it.
constexpr ArgRow kHunkLinesRow{TextArg{"repoPath"}, TextArg{"path"}, U64Arg{"hunkIndex"},
                               U64ListArg{"lines"}, TextArg{"hunk"}};

template <class Body>
void hunk_lines_entry(CommandCall call, Runtime& rt, Body body) {
  row_entry(std::move(call), rt, kHunkLinesRow,
            [body](const std::string& repo_path, const std::string& path, std::uint64_t index,
                   const std::vector<std::uint64_t>& lines, const std::string& hunk) {
              return body(repo_path, path, ShownHunk{index, hunk}, lines);
            });
}

}  // namespace

void stage_hunk_lines_entry(CommandCall call, Runtime& rt) {
  hunk_lines_entry(std::move(call), rt, &stage_hunk_lines_blocking);
}

void unstage_hunk_lines_entry(CommandCall call, Runtime& rt) {
  hunk_lines_entry(std::move(call), rt, &unstage_hunk_lines_blocking);
}

void discard_hunk_lines_entry(CommandCall call, Runtime& rt) {
  hunk_lines_entry(std::move(call), rt, &discard_hunk_lines_blocking);
}

}  // namespace quarvel
