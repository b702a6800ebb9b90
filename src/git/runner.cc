#include "git/runner.h"

#include <algorithm>
#include <array>
#include <variant>

#include "git/process.h"
#include "git/safety.h"
#include "json/json_out.h"
#include "util/text.h"

namespace quarvel {
namespace {

// Characters that force quoting in a shown command line (besides white space).
bool is_special(char32_t c) {
  switch (c) {
    case U'"':
    case U'#':
    case U'$':
    case U'&':
    case U'\'':
    case U'(':
    case U')':
    case U'*':
    case U';':
    case U'<':
    case U'>':
    case U'?':
    case U'[':
    case U']':
    case U'\\':
    case U'`':
    case U'|':
    case U'~': return true;
    default: return false;
  }
}

// Decodes the code point at s[i] and advances i past it. A byte that does not start a well-formed
// sequence is taken alone and reads as U+FFFD, which forces no quoting.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  }
  bool valid = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; valid && k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    valid = (b & 0xC0) == 0x80;
    cp = (cp << 6) | (b & 0x3F);
  }
  valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!valid) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

bool needs_quoting(std::string_view arg) {
  if (arg.empty()) return true;
  std::size_t i = 0;
  while (i < arg.size()) {
    const char32_t cp = next_code_point(arg, i);
    if (is_unicode_white_space(cp) || is_special(cp)) return true;
  }
  return false;
}

}  // namespace

std::string display_command(const Args& args) {
  std::string out = "git";
  for (const auto& arg : args) {
    out.push_back(' ');
    if (!needs_quoting(arg)) {
      out.append(arg);
      continue;
    }
    out.push_back('"');
    for (char c : arg) {
      if (c == '\\') {
        out.append("\\\\");
      } else if (c == '"') {
        out.append("\\\"");
      } else {
        out.push_back(c);
      }
    }
    out.push_back('"');
  }
  return out;
}

namespace {

// Subcommands that only read, whatever their arguments.
constexpr std::array<std::string_view, 31> kQuerySubcommands = {
    "blame",     "cat-file",      "check-attr", "check-ignore", "check-mailmap", "check-ref-format",
    "cherry",    "count-objects", "describe",   "diff",         "diff-files",    "diff-index",
    "diff-tree", "for-each-ref",  "grep",       "help",         "log",           "ls-files",
    "ls-tree",   "merge-base",    "merge-tree", "name-rev",     "range-diff",    "rev-list",
    "rev-parse", "shortlog",      "show",       "show-ref",     "status",        "var",
    "version",
};

// Subcommands that talk to a remote.
constexpr std::array<std::string_view, 5> kNetworkSubcommands = {"clone", "fetch", "ls-remote",
                                                                 "pull", "push"};

bool is_one_of(std::string_view word, const auto& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

}  // namespace

std::size_t git_subcommand_index(const Args& args) {
  // git's own options that take the next word as their value (each also takes it after "=").
  static constexpr std::array<std::string_view, 8> kWithValue = {
      "-c",          "-C",           "--git-dir",      "--work-tree",
      "--namespace", "--config-env", "--super-prefix", "--attr-source"};
  std::size_t i = 0;
  while (i < args.size() && is_option(args[i])) {
    i += is_one_of(args[i], kWithValue) ? 2 : 1;
  }
  return std::min(i, args.size());
}

GitRunKind git_run_kind(const Args& args) {
  const std::size_t i = git_subcommand_index(args);
  if (i >= args.size()) return GitRunKind::query;  // "git --version" and the like
  const std::string_view sub = args[i];
  std::vector<std::string_view> words;  // the subcommand's words that are no options
  bool any_option = false;
  for (std::size_t k = i + 1; k < args.size(); ++k) {
    if (args[k] == "--") break;
    if (is_option(args[k])) {
      any_option = true;
    } else {
      words.push_back(args[k]);
    }
  }
  const std::string_view first = words.empty() ? std::string_view{} : words.front();
  if (is_one_of(sub, kNetworkSubcommands)) return GitRunKind::network;
  if (is_one_of(sub, kQuerySubcommands)) return GitRunKind::query;
  if (sub == "remote") {
    if (first == "update" || first == "prune" || first == "show" || first == "set-head") {
      return GitRunKind::network;
    }
    return words.empty() || first == "get-url" ? GitRunKind::query : GitRunKind::local_write;
  }
  if (sub == "stash") {
    return first == "list" || first == "show" ? GitRunKind::query : GitRunKind::local_write;
  }
  if (sub == "reflog") {
    return words.empty() || first == "show" || first == "exists" ? GitRunKind::query
                                                                 : GitRunKind::local_write;
  }
  if (sub == "config") {
    // "config <key>" reads; a value, "--unset", "--add" and the like write.
    const bool get = std::any_of(
        args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(),
        [](const std::string& a) { return a.starts_with("--get") || a == "-l" || a == "--list"; });
    return get || (words.size() <= 1 && !any_option) ? GitRunKind::query : GitRunKind::local_write;
  }
  if (sub == "symbolic-ref") {
    return words.size() <= 1 && !any_option ? GitRunKind::query : GitRunKind::local_write;
  }
  return GitRunKind::local_write;
}

std::uint64_t git_timeout_secs(const Args& args, std::uint64_t requested) {
  if (requested == DEFAULT_GIT_TIMEOUT_SECS && git_run_kind(args) == GitRunKind::local_write) {
    return LOCAL_WRITE_GIT_TIMEOUT_SECS;
  }
  return requested;
}

std::string local_timeout_text(std::uint64_t secs) {
  return "quarvel: timed out waiting for git. it ran longer than " + std::to_string(secs) +
         " seconds and was stopped.";
}

namespace {

thread_local GitRunNotes* innermost_notes = nullptr;

}  // namespace

GitRunNotes::GitRunNotes() : outer_(innermost_notes) { innermost_notes = this; }

GitRunNotes::~GitRunNotes() { innermost_notes = outer_; }

std::string GitRunNotes::shown() const {
  std::string out;
  for (const auto& line : lines_) {
    if (!out.empty()) out += " && ";
    out += line;
  }
  return out;
}

void note_git_run(const Args& args) {
  if (innermost_notes == nullptr) return;
  std::size_t skip = 0;
  while (skip < args.size()) {
    if (args[skip] == "-c" && skip + 1 < args.size()) {
      skip += 2;
    } else if (args[skip] == "--no-optional-locks" || args[skip] == "--literal-pathspecs") {
      skip += 1;
    } else {
      break;
    }
  }
  const std::string line =
      display_command(Args(args.begin() + static_cast<std::ptrdiff_t>(skip), args.end()));
  for (GitRunNotes* notes = innermost_notes; notes != nullptr; notes = notes->outer_) {
    notes->lines_.push_back(line);
  }
}

namespace {

struct OutputBound {
  std::size_t max_bytes = MAX_GIT_OUTPUT_BYTES;
  bool stop_when_over = false;
};

// How one run differs from the others.
struct RunOptions {
  bool without_editor = false;
  OutputBound bound = {};
  GitLanguage language = GitLanguage::english;
  bool bytes_out = false;  // standard output as git wrote it, not decoded
  const std::function<void(std::string_view)>* on_line = nullptr;  // see run_git_bounded_by_line
};

// Cuts standard output into lines as it comes, for run_git_bounded_by_line: each line as
// split_lines gives it, decoded alone (a byte that is not UTF-8 never takes in a line feed, so
// that is what decoding the whole output gives). Nothing leaves it by a throw: a reader that throws
// anything at all, or memory that cannot be had for a line, stops the telling and makes the run's
// error (the process layer would only stop telling, and the run would pass for whole).
class LineFeed {
 public:
  explicit LineFeed(const std::function<void(std::string_view)>& on_line) : on_line_(on_line) {}

  void take(std::string_view piece) noexcept {
    try {
      while (!failed_) {
        const std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
          pending_.append(piece);
          return;
        }
        std::string_view line = piece.substr(0, end);
        piece.remove_prefix(end + 1);
        if (!pending_.empty()) {
          pending_.append(line);
          line = pending_;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        tell(line);
        pending_.clear();
      }
    } catch (const std::exception& e) {  // std::bad_alloc, std::length_error
      fail(e.what());
    }
  }

  // The last line, when the output does not end with a line feed.
  void finish() noexcept {
    if (!pending_.empty() && !failed_) tell(pending_);
    pending_.clear();
  }

  // Why the lines could not all be told; none when they were.
  std::optional<std::string> failure() const {
    if (!failed_) return std::nullopt;
    return reason_.empty() ? std::string(kFailure) + "." : std::string(kFailure) + ": " + reason_;
  }

 private:
  static constexpr std::string_view kFailure = "quarvel: git's output could not be read";

  void tell(std::string_view line) noexcept {
    try {
      if (is_valid_utf8(line)) {
        on_line_(line);
      } else {
        on_line_(decode_utf8_lossy(line));
      }
    } catch (const std::exception& e) {
      fail(e.what());
    } catch (...) {
      fail("");
    }
  }

  void fail(const char* reason) noexcept {
    failed_ = true;
    try {
      reason_ = reason;
    } catch (const std::exception&) {
      reason_.clear();  // the failure is told without its reason
    }
  }

  const std::function<void(std::string_view)>& on_line_;
  std::string pending_;  // the start of a line whose end has not come yet
  bool failed_ = false;
  std::string reason_;
};

Expected<GitOutput> run_git_with_env(std::string_view repo_path, const Args& args,
                                     std::optional<std::string_view> input,
                                     std::uint64_t timeout_secs, RunOptions options = {}) {
  // git -C "" (or a relative folder) would act on whatever folder the program happens to run in.
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  for (const auto& arg : args) {
    if (auto nul = refuse_nul(arg, "a git argument"); !nul) return std::move(nul).take_error();
  }
  const OutputBound bound = options.bound;
  ProcessSpec spec;
  spec.program = "git";
  spec.args.reserve(args.size() + 2);
  spec.args.emplace_back("-C");
  spec.args.emplace_back(repo_path);
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = {{"GIT_TERMINAL_PROMPT", "0"},
              {"GIT_SSH_COMMAND", "ssh -o BatchMode=yes -o ConnectTimeout=10"}};
  // No run ever waits for an editor (there is no terminal to show one in): git ranks GIT_EDITOR
  // above core.editor and VISUAL, and GIT_SEQUENCE_EDITOR above sequence.editor. An editor that
  // fails at once makes git say what it wanted; the runs that accept git's prepared message use
  // "true".
  const char* editor = options.without_editor ? "true" : "false";
  spec.env.emplace_back("GIT_EDITOR", editor);
  spec.env.emplace_back("GIT_SEQUENCE_EDITOR", editor);
  // The repository is the one at repo_path, whatever the environment that started the program
  // named (a shell inside another repository's hook, an exported GIT_DIR).
  spec.removed_env.assign(kRepositoryEnvNames.begin(), kRepositoryEnvNames.end());
  if (options.language == GitLanguage::english) {
    spec.env.emplace_back(std::string(kEnglishLocaleVariable), std::string(kEnglishLocale));
    spec.removed_env.emplace_back(kTranslationChoiceVariable);
    spec.removed_env.insert(spec.removed_env.end(), kPathAndDiffEnvNames.begin(),
                            kPathAndDiffEnvNames.end());
  }
  if (input) spec.input = std::string(*input);
  const std::uint64_t deadline_secs = git_timeout_secs(args, timeout_secs);
  spec.timeout_secs = deadline_secs;
  spec.no_window = true;
  spec.max_output_bytes = bound.max_bytes;
  spec.stop_when_over_limit = bound.stop_when_over;
  std::optional<LineFeed> lines;
  if (options.on_line != nullptr) {
    lines.emplace(*options.on_line);
    spec.on_output = [&lines](std::string_view piece) { lines->take(piece); };
  }

  auto result = run_process(spec);
  const auto* error = std::get_if<ProcessError>(&result);
  if (error == nullptr || error->kind != ProcessFailure::start) note_git_run(args);
  if (error != nullptr) {
    return make_error(
        (error->kind == ProcessFailure::start ? "failed to run git: " : "failed to wait on git: ") +
        error->message);
  }
  auto& out = std::get<ProcessOutput>(result);
  if (out.timed_out) {
    std::string text = git_run_kind(args) == GitRunKind::network
                           ? std::string(GIT_TIMEOUT_MESSAGE)
                           : local_timeout_text(deadline_secs);
    return GitOutput{"", std::move(text), false, -1, 0};
  }
  if (out.out_over_limit) {
    GitOutput too_large{"", output_too_large_text(bound.max_bytes), false, out.exit_code,
                        out.signal};
    too_large.too_large = true;
    return too_large;
  }
  if (lines) {
    lines->finish();
    if (auto failure = lines->failure()) return make_error(std::move(*failure));
  }
  // Output that is UTF-8 already (nearly all of it) is taken as it is, without a copy.
  auto text = [](std::string& bytes) {
    return is_valid_utf8(bytes) ? std::move(bytes) : decode_utf8_lossy(bytes);
  };
  return GitOutput{options.bytes_out ? std::move(out.out) : text(out.out), text(out.err),
                   out.exit_code == 0, out.exit_code, out.signal};
}

}  // namespace

std::string failure_text(const GitOutput& output) {
  const std::string* printed = !trim(output.std_err).empty()   ? &output.std_err
                               : !trim(output.std_out).empty() ? &output.std_out
                                                               : nullptr;
  // Decoded here too: an output kept as git's bytes (a patch) becomes an error text the page is
  // shown.
  if (output.signal != 0) {
    // What git printed before it was ended is only the beginning of what it had to say; read
    // alone, it would pass for git's reason.
    const std::string ended = "git was ended by signal " + std::to_string(output.signal);
    if (printed == nullptr) return ended + " and printed nothing.";
    return ended + " before it finished. what it printed until then:\n" +
           decode_utf8_lossy(*printed);
  }
  if (printed != nullptr) return decode_utf8_lossy(*printed);
  return "git exited with status " + std::to_string(output.exit_code) + " and printed nothing.";
}

Expected<GitOutput> must_succeed(Expected<GitOutput> run) {
  if (run && !run->success) return make_error(failure_text(*run));
  return run;
}

Expected<GitOutput> run_git(std::string_view repo_path, const Args& args,
                            std::optional<std::string_view> input, std::uint64_t timeout_secs) {
  return run_git_with_env(repo_path, args, input, timeout_secs);
}

Expected<GitOutput> run_git_in_users_language(std::string_view repo_path, const Args& args,
                                              std::uint64_t timeout_secs) {
  return run_git_with_env(repo_path, args, std::nullopt, timeout_secs,
                          RunOptions{.language = GitLanguage::users});
}

Expected<GitOutput> run_git_bounded(std::string_view repo_path, const Args& args,
                                    std::size_t max_out_bytes,
                                    std::optional<std::string_view> input,
                                    std::uint64_t timeout_secs) {
  return run_git_with_env(repo_path, args, input, timeout_secs,
                          RunOptions{.bound = OutputBound{max_out_bytes, true}});
}

Expected<GitOutput> run_git_bounded_by_line(std::string_view repo_path, const Args& args,
                                            std::size_t max_out_bytes,
                                            std::optional<std::string_view> input,
                                            std::uint64_t timeout_secs,
                                            const std::function<void(std::string_view)>& on_line) {
  return run_git_with_env(
      repo_path, args, input, timeout_secs,
      RunOptions{.bound = OutputBound{max_out_bytes, true}, .on_line = &on_line});
}

Expected<GitOutput> run_git_bytes(std::string_view repo_path, const Args& args,
                                  std::optional<std::string_view> input) {
  return run_git_with_env(repo_path, args, input, DEFAULT_GIT_TIMEOUT_SECS,
                          RunOptions{.bytes_out = true});
}

Expected<GitOutput> run_git_bytes_bounded(std::string_view repo_path, const Args& args,
                                          std::size_t max_out_bytes) {
  return run_git_with_env(repo_path, args, std::nullopt, DEFAULT_GIT_TIMEOUT_SECS,
                          RunOptions{.bound = OutputBound{max_out_bytes, true}, .bytes_out = true});
}

std::string output_too_large_text(std::size_t max_bytes) {
  return "quarvel: git printed more than " + std::to_string(max_bytes >> 20) +
         " MB, more than quarvel reads.";
}

Expected<GitOutput> run_git_without_editor(std::string_view repo_path, const Args& args) {
  Args with_override = {"-c", "core.editor=true"};
  with_override.insert(with_override.end(), args.begin(), args.end());
  return run_git_with_env(repo_path, with_override, std::nullopt, DEFAULT_GIT_TIMEOUT_SECS,
                          RunOptions{.without_editor = true});
}

GitAvailability check_git_available_blocking() {
  ProcessSpec spec;
  spec.program = "git";
  spec.args = {"--version"};
  spec.no_window = false;
  auto result = run_process(spec);
  auto* out = std::get_if<ProcessOutput>(&result);
  if (!out || out->timed_out || out->exit_code != 0) return {};
  return GitAvailability{true, std::string(trim(decode_utf8_lossy(out->out)))};
}

void write_json(JsonOut& out, const GitAvailability& availability) {
  out.begin_object().member("available", availability.available).key("version");
  out.opt_str(availability.version).end_object();
}

}  // namespace quarvel
