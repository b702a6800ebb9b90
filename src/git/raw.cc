/*
 * Turns one typed line into a git run and a JSON answer. The line is trimmed, loses a leading
 * "git", is split into arguments, gets a time-out from its command word and goes to the runner,
 * whose output is moved into the result unparsed. The arguments decide what runs while the trimmed
 * text is kept only for display, so quotes survive in the shown command. A git command that fails
 * is still a value; only the runner's own error is passed on as one.
 */
#include "git/raw.h"

#include <array>

#include "git/commands/entry_shapes.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel {

void write_json(JsonOut& out, const RawCommandOutput& output) {
  out.begin_object()
      .member("command", output.command)
      .member("success", output.success)
      .member("stdout", output.std_out)
      .member("stderr", output.std_err)
      .end_object();
}

std::string serialize_raw_command_output(const RawCommandOutput& output) {
  return answer_json(output);
}

std::vector<std::string> split_command_line(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  // Tells an empty argument from none: '' sets it while current stays empty, so "" is still
  // pushed, whereas repeated spaces push nothing.
  bool begun = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t cp = next_code_point(text, i);
    if (is_unicode_white_space(cp)) {
      if (begun) {
        args.push_back(std::move(current));
        current.clear();
        begun = false;
      }
    } else if (cp == U'"' || cp == U'\'') {
      begun = true;
      // In a'b c'd the quote leaves i at 2 and close is 5, so "b c" joins the "a" already held and
      // d follows.
      const std::size_t close = text.find(static_cast<char>(cp), i);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      current.append(text.substr(i, end - i));
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      begun = true;
      current.append(text.substr(at, i - at));
    }
  }
  if (begun) args.push_back(std::move(current));
  return args;
}

std::uint64_t raw_command_timeout_secs(const std::vector<std::string>& args) {
  static constexpr std::array<std::string_view, 6> kNetworkCommandWords = {
      "pull", "push", "fetch", "clone", "remote", "ls-remote"};
  // Options without a command word, such as "--no-pager" alone, give an index past the last
  // argument.
  const std::size_t at = git_subcommand_index(args);
  if (at >= args.size()) return DEFAULT_GIT_TIMEOUT_SECS;
  for (auto word : kNetworkCommandWords) {
    if (args[at] == word) return NETWORK_GIT_TIMEOUT_SECS;
  }
  return DEFAULT_GIT_TIMEOUT_SECS;
}

std::string_view without_git_word(std::string_view typed) {
  constexpr std::string_view kWord = "git";
  if (!typed.starts_with(kWord)) return typed;
  std::size_t after = kWord.size();
  if (after == typed.size()) return {};
  // "gitk" and "git-foo" are words of their own.
  if (!is_unicode_white_space(next_code_point(typed, after))) return typed;
  // Cuts at the word's own length because after has already moved past the white space.
  return trim(typed.substr(kWord.size()));
}

Expected<RawCommandOutput> run_raw_command_blocking(std::string_view repo_path,
                                                    std::string_view input) {
  // The prompt shows `git` already; a line typed as in a terminal starts with it too.
  const std::string_view typed = without_git_word(trim(input));
  const std::vector<std::string> args = split_command_line(typed);
  if (args.empty()) return RawCommandOutput{"git", false, "", "nothing to run"};
  // The user reads what git prints here: in the user's own language.
  auto run = run_git_in_users_language(repo_path, args, raw_command_timeout_secs(args));
  if (!run) return std::move(run).take_error();
  return RawCommandOutput{"git " + std::string(typed), run->success, std::move(run->std_out),
                          std::move(run->std_err)};
}

void run_raw_command_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "input"}, &run_raw_command_blocking);
}

}  // namespace quarvel
