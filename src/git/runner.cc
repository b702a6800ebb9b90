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

// Decodes one code point of valid UTF-8 at s[i]; advances i. Invalid bytes read as themselves.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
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
  ProcessSpec spec;
  spec.program = "git";
  spec.args.reserve(args.size() + 2);
  spec.args.emplace_back("-C");
  spec.args.emplace_back(repo_path);
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = {{"GIT_TERMINAL_PROMPT", "0"},
              {"GIT_SSH_COMMAND", "ssh -o BatchMode=yes -o ConnectTimeout=10"}};
  if (without_editor) spec.env.emplace_back("GIT_EDITOR", "true");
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
  if (out.timed_out) return GitOutput{"", std::string(GIT_TIMEOUT_MESSAGE), false};
  return GitOutput{decode_utf8_lossy(out.out), decode_utf8_lossy(out.err), out.exit_code == 0};
}

}  // namespace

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
