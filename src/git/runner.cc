#include "git/runner.h"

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
    case U'"': case U'#': case U'$': case U'&': case U'\'': case U'(': case U')': case U'*':
    case U';': case U'<': case U'>': case U'?': case U'[': case U']': case U'\\': case U'`':
    case U'|': case U'~':
      return true;
    default:
      return false;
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

Expected<GitOutput> run_git_with_env(std::string_view repo_path, const Args& args,
                                     std::optional<std::string_view> input,
                                     std::uint64_t timeout_secs, bool without_editor) {
  // git -C "" (or a relative folder) would act on whatever folder the program happens to run in.
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  for (const auto& arg : args) {
    if (auto nul = refuse_nul(arg, "a git argument"); !nul) return std::move(nul).take_error();
  }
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
  const char* editor = without_editor ? "true" : "false";
  spec.env.emplace_back("GIT_EDITOR", editor);
  spec.env.emplace_back("GIT_SEQUENCE_EDITOR", editor);
  if (input) spec.input = std::string(*input);
  spec.timeout_secs = timeout_secs;
  spec.no_window = true;

  auto result = run_process(spec);
  if (auto* error = std::get_if<ProcessError>(&result)) {
    return make_error((error->kind == ProcessFailure::start ? "failed to run git: "
                                                            : "failed to wait on git: ") +
                      error->message);
  }
  auto& out = std::get<ProcessOutput>(result);
  if (out.timed_out) return GitOutput{"", std::string(GIT_TIMEOUT_MESSAGE), false, -1, 0};
  return GitOutput{decode_utf8_lossy(out.out), decode_utf8_lossy(out.err), out.exit_code == 0,
                   out.exit_code, out.signal};
}

}  // namespace

std::string failure_text(const GitOutput& output) {
  if (!trim(output.std_err).empty()) return output.std_err;
  if (!trim(output.std_out).empty()) return output.std_out;
  if (output.signal != 0) {
    return "git was ended by signal " + std::to_string(output.signal) + " and printed nothing.";
  }
  return "git exited with status " + std::to_string(output.exit_code) + " and printed nothing.";
}

Expected<GitOutput> run_git(std::string_view repo_path, const Args& args,
                            std::optional<std::string_view> input, std::uint64_t timeout_secs) {
  return run_git_with_env(repo_path, args, input, timeout_secs, false);
}

Expected<GitOutput> run_git_without_editor(std::string_view repo_path, const Args& args) {
  Args with_override = {"-c", "core.editor=true"};
  with_override.insert(with_override.end(), args.begin(), args.end());
  return run_git_with_env(repo_path, with_override, std::nullopt, DEFAULT_GIT_TIMEOUT_SECS, true);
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

std::string serialize_git_availability(const GitAvailability& availability) {
  JsonOut j;
  j.begin_object().member("available", availability.available).key("version");
  j.opt_str(availability.version);
  return j.end_object().take();
}

}  // namespace quarvel
