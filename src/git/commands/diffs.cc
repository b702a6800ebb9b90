#include "git/commands/diffs.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>
#include <optional>
#include <system_error>

#include "git/commands/entry_shapes.h"
#include "git/paths.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {
namespace fs = std::filesystem;

Args patch_diff_args(Args options_and_paths) {
  // The patch is the file's raw content: no text conversion of a diff driver (its lines are not in
  // the file, and a failing one made every read fail), and git's three lines of context whatever
  // diff.context says (hunks without context do not apply). Reading it only reads: without the
  // index refresh after a file's time stamp moved, which rewrites the index under its lock. Names in
  // the header are quoted in ASCII whatever core.quotePath says, so a name that is not UTF-8 reaches
  // git's apply as the bytes it has. A submodule is its commit line whatever diff.submodule says (its
  // log or its own files' diff is no patch of this repository). The sides are named a/ and b/
  // whatever prefixes a newer git's diff.srcPrefix and diff.dstPrefix set: line staging swaps them.
  Args args = {"-c",
               "core.quotePath=true",
               "-c",
               "diff.noprefix=false",
               "-c",
               "diff.mnemonicPrefix=false",
               "-c",
               "diff.autoRefreshIndex=false",
               "--literal-pathspecs",
               "diff",
               "--no-color",
               "--src-prefix=a/",
               "--dst-prefix=b/",
               "--no-ext-diff",
               "--no-textconv",
               "--submodule=short",
               "--unified=3"};
  args.insert(args.end(), std::make_move_iterator(options_and_paths.begin()),
              std::make_move_iterator(options_and_paths.end()));
  return args;
}

Expected<GitOutput> read_diff(std::string_view top, const Args& args) {
  // The patch's bytes as git printed them: a line that is not UTF-8 goes back to git's apply as
  // the file holds it, where its shown form (U+FFFD for each invalid sequence) would be staged in
  // its place.
  auto out = run_git_bytes_bounded(top, args, MAX_SHOWN_DIFF_BYTES);
  if (out && out->too_large) return make_error(std::string(kDiffTooLargeText));
  return out;
}

namespace {

// Whether the index holds the path. git answers a path it doesn't hold with status 1; any other
// failure (an index it can't read) says nothing of the path, and taking it for untracked would show
// a tracked file as new, whose discarded "addition" is the whole file.
Expected<bool> is_tracked(std::string_view top, std::string_view path) {
  auto out = run_git(top, literal_paths({"ls-files", "--error-unmatch", "--", std::string(path)}));
  if (!out) return std::move(out).take_error();
  if (!out->success && (out->exit_code != 1 || out->signal != 0)) {
    return make_error(failure_text(*out));
  }
  return out->success;
}

Expected<GitOutput> untracked_diff(std::string_view top, std::string_view path) {
  // The whole file becomes the diff: one far over the bound is not even handed to git.
  std::error_code ec;
  const fs::path file = fs::path(std::string(top)) / fs::path(std::string(path));
  if (fs::symlink_status(file, ec).type() == fs::file_type::regular) {
    const auto size = fs::file_size(file, ec);
    if (!ec && size > MAX_SHOWN_DIFF_BYTES) return make_error(std::string(kDiffTooLargeText));
  }
  auto out = read_diff(top, patch_diff_args({"--no-index", "--", "/dev/null", std::string(path)}));
  if (!out) return out;
  // git ends a diff that found differences with exit status 1; any other status, or a signal, is
  // a failure even after part of a diff was printed.
  out->success = out->success || (out->exit_code == 1 && out->signal == 0 && !out->std_out.empty());
  return out;
}

Expected<GitOutput> staged_diff(std::string_view top, std::string_view path) {
  return read_diff(top, patch_diff_args({"--cached", "--", std::string(path)}));
}

// What the disk holds at a path the index does not.
enum class OnDisk { nothing, folder, other };

OnDisk on_disk(std::string_view top, std::string_view path) {
  std::error_code ec;
  const auto type =
      fs::symlink_status(fs::path(std::string(top)) / fs::path(std::string(path)), ec).type();
  if (type == fs::file_type::not_found) return OnDisk::nothing;
  if (type == fs::file_type::directory) return OnDisk::folder;
  return OnDisk::other;
}

// The diff of a path the index does not hold: none when nothing is there, the whole file as added
// lines when it is a file (or a link), a refusal for a folder.
Expected<GitOutput> diff_of_untracked(std::string_view top, std::string_view path,
                                      GitOutput empty) {
  switch (on_disk(top, path)) {
    case OnDisk::nothing: return empty;
    case OnDisk::folder: return make_error(std::string(kUntrackedFolderText));
    case OnDisk::other: break;
  }
  return untracked_diff(top, path);
}

const char* reason_name(WholeFileReason reason) {
  switch (reason) {
    case WholeFileReason::binary: return "binary";
    case WholeFileReason::type_change: return "type_change";
    case WholeFileReason::folder: return "folder";
    case WholeFileReason::none: break;
  }
  return nullptr;
}

}  // namespace

std::string submodule_discard_text(std::string_view path) {
  return "that's a submodule, and discarding here can't change it. to put it back at the commit "
         "this repository records, run " +
         display_command({"submodule", "update", "--", std::string(path)}) +
         " in a terminal; changes made inside the submodule are discarded there.";
}

void write_json(JsonOut& out, const FileHunks& hunks) {
  // The hunks are nearly all of the answer, and a large diff's text is megabytes: room for them
  // (with a few escapes) is made once.
  std::size_t text_bytes = 128;
  for (const auto& hunk : hunks.hunks) text_bytes += hunk.size() + hunk.size() / 8 + 3;
  out.reserve_more(text_bytes);
  out.begin_object().key("hunks");
  write_json(out, hunks.hunks);
  out.member("whole_file_only", hunks.whole_file_only).member("staged", hunks.staged);
  out.key("whole_file_reason");
  if (const char* reason = reason_name(hunks.whole_file_reason)) {
    out.str(reason);
  } else {
    out.null();
  }
  out.member("new_file", hunks.new_file);
  out.end_object();
}

void write_json(JsonOut& out, const NameStatus& row) {
  out.begin_object().member("path", row.path).member("status", row.status).end_object();
}

bool is_submodule_diff(const ParsedDiff& diff) {
  bool index_line = false;
  for (std::string_view line : split_lines(diff.header)) {
    const bool with_mode = line.starts_with("index ") || line.starts_with("new file mode ") ||
                           line.starts_with("deleted file mode ");
    if (with_mode && line.ends_with(" 160000")) return true;
    index_line = index_line || line.starts_with("index ");
  }
  if (index_line || diff.hunks.empty()) return false;
  const auto lines = split_lines(diff.hunks.front());
  return lines.size() > 1 && (lines[1].starts_with("-Subproject commit ") ||
                              lines[1].starts_with("+Subproject commit "));
}

namespace {

// Where a diff's parts are in git's text: each from its first byte to just past its last line's LF
// (or to the text's end).
struct Section {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct DiffSections {
  Section header;
  std::vector<Section> hunks;
  bool several_files = false;
};

DiffSections find_sections(std::string_view diff) {
  DiffSections sections;
  Section* current = &sections.header;
  std::size_t pos = 0;
  while (pos < diff.size()) {
    const std::size_t lf = diff.find('\n', pos);
    const std::size_t next = lf == std::string_view::npos ? diff.size() : lf + 1;
    const std::string_view line = diff.substr(pos, next - pos);
    // No header or hunk line of one file's diff starts so (a hunk's lines start with a sign, a
    // space or a backslash): the next file's diff begins.
    if (pos > 0 && (line.starts_with("diff --git ") || line.starts_with("diff --cc "))) {
      sections.several_files = true;
      break;
    }
    if (line.starts_with("@@")) {
      current->end = pos;
      current = &sections.hunks.emplace_back(Section{pos, pos});
    }
    pos = next;
  }
  current->end = pos;
  return sections;
}

// Turns a part's text as git printed it into its lines joined by LF, in place: the LF after its
// last line goes, and with LineEnds::strip so does the CR before each LF (a last line of the diff
// without LF keeps its CR, as split_lines does).
void finish_section(std::string& text, LineEnds ends) {
  const bool ended = text.ends_with('\n');
  if (ended) text.pop_back();
  if (ends == LineEnds::keep) return;
  if (ended && text.ends_with('\r')) text.pop_back();
  std::size_t to = text.find("\r\n");
  if (to == std::string::npos) return;
  // Each piece after a CR that goes moves down over it; the text after a piece is not yet moved.
  std::size_t from = to + 1;
  for (;;) {
    const std::size_t cr = text.find("\r\n", from);
    const std::size_t piece_end = cr == std::string::npos ? text.size() : cr;
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
              text.begin() + static_cast<std::ptrdiff_t>(piece_end),
              text.begin() + static_cast<std::ptrdiff_t>(to));
    to += piece_end - from;
    if (cr == std::string::npos) break;
    from = cr + 1;
  }
  text.resize(to);
}

std::string section_text(std::string_view diff, Section section, LineEnds ends) {
  std::string text(diff.substr(section.begin, section.end - section.begin));
  finish_section(text, ends);
  return text;
}

// parse_hunks over a text it takes: the last hunk (of a large change nearly all of the text) is
// made in the text's own buffer instead of a copy.
ParsedDiff parse_hunks_taking(std::string diff, LineEnds ends) {
  const DiffSections sections = find_sections(diff);
  ParsedDiff parsed;
  parsed.header = section_text(diff, sections.header, ends);
  parsed.several_files = sections.several_files;
  if (sections.hunks.empty()) return parsed;
  parsed.hunks.reserve(sections.hunks.size());
  for (std::size_t i = 0; i + 1 < sections.hunks.size(); ++i) {
    parsed.hunks.push_back(section_text(diff, sections.hunks[i], ends));
  }
  const Section last = sections.hunks.back();
  diff.resize(last.end);
  diff.erase(0, last.begin);
  finish_section(diff, ends);
  parsed.hunks.push_back(std::move(diff));
  return parsed;
}

}  // namespace

ParsedDiff parse_hunks(std::string_view diff, LineEnds ends) {
  // Each part is one stretch of git's text, cut out whole instead of line by line.
  const DiffSections sections = find_sections(diff);
  ParsedDiff parsed;
  parsed.header = section_text(diff, sections.header, ends);
  parsed.hunks.reserve(sections.hunks.size());
  for (const Section& hunk : sections.hunks) {
    parsed.hunks.push_back(section_text(diff, hunk, ends));
  }
  parsed.several_files = sections.several_files;
  return parsed;
}

Expected<GitOutput> working_diff(std::string_view repo_path, std::string_view path) {
  // The diff of the index's entry first: it prints nothing for a path the index does not hold, so a
  // diff that printed something is the answer without asking whether the file is tracked. Only an
  // empty or failed one needs that question, whose answer picks the diff of an untracked file.
  auto diff = read_diff(repo_path, patch_diff_args({"--", std::string(path)}));
  if (!diff) return diff;
  if (diff->success && !diff->std_out.empty()) return diff;
  auto tracked = is_tracked(repo_path, path);
  if (!tracked) return std::move(tracked).take_error();
  if (*tracked) return diff;
  return diff_of_untracked(repo_path, path, std::move(*diff));
}

std::vector<NameStatus> parse_name_status_z(std::string_view output) {
  while (!output.empty() && output.back() == '\0') output.remove_suffix(1);
  std::vector<std::string_view> tokens;
  if (!output.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = output.find('\0', start);
      tokens.push_back(output.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  std::vector<NameStatus> rows;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const std::string_view token = tokens[i++];
    if (token.empty()) continue;
    const char kind = token.front();
    if (kind == 'R' || kind == 'C') ++i;  // the old path
    if (i >= tokens.size()) break;
    const std::string_view path = tokens[i++];
    const char* status = kind == 'A'                  ? "added"
                         : kind == 'R' || kind == 'C' ? "renamed"
                         : kind == 'D'                ? "deleted"
                                                      : "modified";
    rows.push_back({std::string(path), status});
  }
  return rows;
}

Expected<std::string> file_diff_blocking(std::string_view repo_path, std::string_view path,
                                         DiffSide side) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  // The staged side is the index against HEAD whatever the disk holds: a file taken out of the
  // index but kept on the disk (`git rm --cached`) shows its removal there, not an addition.
  auto out = must_succeed(side == DiffSide::staged ? staged_diff(checked->top, path)
                                                   : working_diff(checked->top, path));
  if (!out) return std::move(out).take_error();
  return std::move(out->std_out);
}

namespace {

// The file's unstaged diff as working_diff reads it, run in the working tree's top level. A
// repository is mostly opened at its top level, so the diff is read there beside the question where
// the top level is, with repo_path taken for it meanwhile (the path's folders checked against it
// first, so that no git run reads through a link out of it); when git names another top level,
// that read is dropped and the diff read again there.
struct UnstagedDiff {
  std::string top;
  Expected<GitOutput> diff;
};

Expected<UnstagedDiff> unstaged_diff_at_top(std::string_view repo_path, std::string_view path) {
  if (auto checked = check_worktree_path(path); !checked) return std::move(checked).take_error();
  const std::string repo(repo_path);
  std::optional<std::future<Expected<std::string>>> top_query;
  if (worktree_file_on_disk(WorktreePath{repo, std::string(path)})) {
    try {
      top_query = std::async(std::launch::async, [repo] { return worktree_top_level(repo); });
    } catch (const std::system_error&) {
    }
  }
  if (top_query) {
    auto diff = working_diff(repo_path, path);
    auto top = top_query->get();
    if (!top) return std::move(top).take_error();
    if (*top == repo_path) {
      if (auto exact = refuse_lossy_name(*top, path); !exact) return std::move(exact).take_error();
      return UnstagedDiff{std::move(*top), std::move(diff)};
    }
  }
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto diff = working_diff(checked->top, path);
  return UnstagedDiff{std::move(checked->top), std::move(diff)};
}

// The hunks of one diff, or why the file can only be taken whole.
FileHunks hunks_of(std::string diff, bool staged) {
  auto parsed = parse_hunks_taking(std::move(diff), LineEnds::strip);
  if (parsed.several_files) return FileHunks{{}, true, staged, WholeFileReason::type_change};
  // git looks for a NUL only near a file's start to call it binary; a hunk holding one could not
  // come back as the shown text (no text argument holds a NUL), so such a file is taken whole too.
  const auto holds_nul = [](const std::string& hunk) {
    return hunk.find('\0') != std::string::npos;
  };
  if (parsed.hunks.empty() || std::any_of(parsed.hunks.begin(), parsed.hunks.end(), holds_nul)) {
    return FileHunks{{}, true, staged, WholeFileReason::binary};
  }
  bool new_file = false;
  for (std::string_view line : split_lines(parsed.header)) {
    if (line.starts_with("new file mode ")) new_file = true;
  }
  return FileHunks{std::move(parsed.hunks), false, staged, WholeFileReason::none, new_file};
}

}  // namespace

Expected<FileHunks> file_hunks_blocking(std::string_view repo_path, std::string_view path) {
  auto read = unstaged_diff_at_top(repo_path, path);
  if (!read) return std::move(read).take_error();
  if (!read->diff && read->diff.error() == kUntrackedFolderText) {
    return FileHunks{{}, true, false, WholeFileReason::folder};
  }
  auto unstaged = must_succeed(std::move(read->diff));
  if (!unstaged) return std::move(unstaged).take_error();
  if (!trim(unstaged->std_out).empty()) return hunks_of(std::move(unstaged->std_out), false);
  auto cached = must_succeed(staged_diff(read->top, path));
  if (!cached) return std::move(cached).take_error();
  if (!trim(cached->std_out).empty()) return hunks_of(std::move(cached->std_out), true);
  return FileHunks{};
}

Status check_shown_hunk(std::string_view diff, ShownHunk shown) {
  const auto displayed = parse_hunks(diff, LineEnds::strip);
  if (shown.index >= displayed.hunks.size()) return make_error(std::string(kStaleHunkText));
  // The view was given the hunk as text: each sequence that is not UTF-8 as U+FFFD.
  const std::string& hunk = displayed.hunks[shown.index];
  const bool same =
      is_valid_utf8(hunk) ? hunk == shown.text : decode_utf8_lossy(hunk) == shown.text;
  if (!same) {
    return make_error(std::string(kShownLinesChangedText));
  }
  return ok_status();
}

Status apply_hunk_patch(std::string_view repo_path, std::string_view path, ShownHunk shown,
                        const Args& apply_args) {
  auto checked = resolve_worktree_path(repo_path, path);
  if (!checked) return std::move(checked).take_error();
  auto diff = must_succeed(working_diff(checked->top, path));
  if (!diff) return std::move(diff).take_error();
  // The patch goes back to git: carriage returns stay, or a CRLF file's lines would not match.
  auto parsed = parse_hunks(diff->std_out, LineEnds::keep);
  if (parsed.several_files) return make_error(std::string(kTypeChangeText));
  // Acting on the hunk at that place whatever it holds now would stage or throw away a change
  // the user never saw.
  if (auto same = check_shown_hunk(diff->std_out, shown); !same) return same;
  // Applied to the working tree, a submodule's hunk changes nothing there and git answers success.
  const bool on_worktree =
      std::find(apply_args.begin(), apply_args.end(), "--cached") == apply_args.end();
  if (on_worktree && is_submodule_diff(parsed)) {
    return make_error(submodule_discard_text(checked->path));
  }
  const std::string patch = parsed.header + "\n" + parsed.hunks[shown.index] + "\n";
  auto applied = must_succeed(run_git(checked->top, apply_args, patch));
  if (!applied) return std::move(applied).take_error();
  return ok_status();
}

Status stage_hunk_blocking(std::string_view repo_path, std::string_view path, ShownHunk shown) {
  return apply_hunk_patch(repo_path, path, shown, {"apply", "--cached"});
}

Status discard_hunk_blocking(std::string_view repo_path, std::string_view path, ShownHunk shown) {
  return apply_hunk_patch(repo_path, path, shown, {"apply", "--reverse"});
}

Expected<std::vector<NameStatus>> diff_name_status_blocking(std::string_view repo_path,
                                                            std::string_view range) {
  if (auto checked = refuse_option_like(range, "a range"); !checked) {
    return std::move(checked).take_error();
  }
  auto out = must_succeed(
      run_git(repo_path, {"diff", "--no-relative", "--name-status", "-z", std::string(range)}));
  if (!out) return std::move(out).take_error();
  return parse_name_status_z(out->std_out);
}

void file_diff_entry(CommandCall call, Runtime& rt) {
  constexpr ArgRow kRow{TextArg{"repoPath"}, TextArg{"path"}, BoolArg{"staged"}};
  row_entry(std::move(call), rt, kRow,
            [](const std::string& repo_path, const std::string& path, bool staged) {
              return file_diff_blocking(repo_path, path,
                                        staged ? DiffSide::staged : DiffSide::working);
            });
}

void file_hunks_entry(CommandCall call, Runtime& rt) {
  repo_file_entry(std::move(call), rt, [](const std::string& repo, const std::string& path) {
    return file_hunks_blocking(repo, path);
  });
}

namespace {

// The hunk's text is the hunk as the view showed it.
constexpr ArgRow kHunkRow{TextArg{"repoPath"}, TextArg{"path"}, U64Arg{"hunkIndex"},
                          TextArg{"hunk"}};

template <class Body>
void hunk_entry(CommandCall call, Runtime& rt, Body body) {
  row_entry(std::move(call), rt, kHunkRow,
            [body](const std::string& repo_path, const std::string& path, std::uint64_t index,
                   const std::string& hunk) {
              return body(repo_path, path, ShownHunk{index, hunk});
            });
}

}  // namespace

void stage_hunk_entry(CommandCall call, Runtime& rt) {
  hunk_entry(std::move(call), rt, &stage_hunk_blocking);
}

void discard_hunk_entry(CommandCall call, Runtime& rt) {
  hunk_entry(std::move(call), rt, &discard_hunk_blocking);
}

void diff_name_status_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "range"}, &diff_name_status_blocking);
}

}  // namespace quarvel
