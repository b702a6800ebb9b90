// The raw console: any git command line the user types, split by a small quoting rule of our own and
// run without a shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

struct RawCommandOutput {
  std::string command;  // "git " + the trimmed input as typed; "git" when there was nothing to run
  bool success = false;
  std::string std_out;  // unchanged
  std::string std_err;  // unchanged; the time-out text after a time-out; "nothing to run"
};

void write_json(JsonOut& out, const RawCommandOutput& output);
std::string serialize_raw_command_output(const RawCommandOutput& output);

// Splits typed text into arguments: white space outside quotes separates them; a single or double
// quote starts a run taken literally up to the same quote (or the end of the text); quoted and plain
// runs that touch form one argument; '' gives an empty argument; a backslash is an ordinary
// character.
std::vector<std::string> split_command_line(std::string_view text);

// The time-out for a typed run: NETWORK_GIT_TIMEOUT_SECS when its command word, the first word
// after git's own options ("-c" "key=value", "--no-pager", "-C" "dir"...), is exactly pull, push,
// fetch, clone, remote or ls-remote; DEFAULT_GIT_TIMEOUT_SECS otherwise.
std::uint64_t raw_command_timeout_secs(const std::vector<std::string>& args);

// Trimmed typed text without a leading word "git" (the prompt's own word, typed out of habit) and the
// white space after it; "git" alone leaves nothing. A longer first word ("gitk", "git-foo") stays.
std::string_view without_git_word(std::string_view typed);

// Runs the typed command line in the repository, with git's messages in the user's own language.
// A leading word "git" is the prompt's own (without_git_word), and is neither run nor shown twice.
// Blank input answers "nothing to run" without running git. Fails only when git cannot be started
// or waited on (the runner's text).
Expected<RawCommandOutput> run_raw_command_blocking(std::string_view repo_path,
                                                    std::string_view input);

void run_raw_command_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
