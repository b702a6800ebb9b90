// The one door to git: every repository operation runs `git` through run_git.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

using Args = std::vector<std::string>;

// The time-out policy. A query (status, diff, log, rev-parse...) that has not answered in 20 s is
// stopped: it changes nothing, so stopping it loses nothing. A local command that changes the
// repository (checkout, commit and its hooks, merge, rebase, reset, stash, apply...) is not cut off
// while git may still finish it (a smudge filter per file, a slow hook): it gets 600 s instead of
// the 20 s asked for by default. A network command keeps the time-out its caller gives it (300 s
// for pull and push). A run that reaches its time-out is stopped politely, so git can remove its
// lock files and leave the repository usable: the process layer's polite signal to the whole group,
// a grace period, then the hard kill (process.h).
inline constexpr std::uint64_t DEFAULT_GIT_TIMEOUT_SECS = 20;
inline constexpr std::uint64_t LOCAL_WRITE_GIT_TIMEOUT_SECS = 600;
inline constexpr std::uint64_t NETWORK_GIT_TIMEOUT_SECS = 300;
// The time-out text of a network command (fetch, pull, push, clone, ls-remote, a remote update).
inline constexpr std::string_view GIT_TIMEOUT_MESSAGE =
    "quarvel: timed out waiting for git. the remote may be unreachable (check your network or VPN)";

// What a git run does, read from its subcommand (the first word after the options git takes before
// it, such as "-c" "key=value" and "--literal-pathspecs").
enum class GitRunKind {
  query,        // reads only (status, diff, log, show, rev-parse, config <key>, stash list...)
  local_write,  // may change the repository or the working tree; any subcommand not known to read
  network,      // talks to a remote
};
GitRunKind git_run_kind(const Args& args);

// Where the subcommand is in args: the first word after the options git reads before it ("-c"
// "key=value", "-C" "dir", "--no-pager", "--git-dir" "dir" ...); args.size() when there is none.
std::size_t git_subcommand_index(const Args& args);

// The time-out a run gets: LOCAL_WRITE_GIT_TIMEOUT_SECS for a local write that was given the
// default, otherwise the requested one.
std::uint64_t git_timeout_secs(const Args& args, std::uint64_t requested);

// The time-out text of a query or a local command: "quarvel: timed out waiting for git. it ran
// longer than {secs} seconds and was stopped." (no word of the network).
std::string local_timeout_text(std::uint64_t secs);

// The variables through which an environment points git at another repository, index, object
// store, work tree or configuration than the one at the path it is given: what `git rev-parse
// --local-env-vars` lists (under the names of older and newer gits as well), and the numbered
// GIT_CONFIG_KEY_<n> / GIT_CONFIG_VALUE_<n> pairs that go with GIT_CONFIG_COUNT. Every git child is
// started without them, so that the repository a command acts on is always the one at its path.
inline constexpr std::array<std::string_view, 19> kRepositoryEnvNames = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_CONFIG_KEY_*",
    "GIT_CONFIG_VALUE_*",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_SUPER_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

// The variables through which an environment changes what a path given to git names (every path as
// a glob, or matched whatever its letter case; git refuses either beside --literal-pathspecs) or how
// much context a diff carries (GIT_DIFF_OPTS wins over --unified). The engine's runs, which name
// exact paths and read diffs as patches to apply, start without them; the console's keep them.
inline constexpr std::array<std::string_view, 3> kPathAndDiffEnvNames = {
    "GIT_GLOB_PATHSPECS",
    "GIT_ICASE_PATHSPECS",
    "GIT_DIFF_OPTS",
};

// The language of git's messages in a run.
enum class GitLanguage {
  // English, whatever the user's locale: every run whose output the engine reads (it looks for
  // git's English phrases, and shows git's relative dates in an English window). LC_ALL is
  // "C.UTF-8", which names no translation and keeps the character set UTF-8 (git for Windows takes
  // the set from it), and LANGUAGE, which would choose a translation over LC_ALL, is removed.
  english,
  // The user's own (the inherited environment's): the console, whose text the user reads.
  users,
};
inline constexpr std::string_view kEnglishLocaleVariable = "LC_ALL";
inline constexpr std::string_view kEnglishLocale = "C.UTF-8";
inline constexpr std::string_view kTranslationChoiceVariable = "LANGUAGE";

// The result of one git run that started. Texts are decoded leniently as UTF-8 (but for the
// standard output of run_git_bytes and run_git_bytes_bounded) and not trimmed.
struct GitOutput {
  std::string std_out;
  std::string std_err;
  bool success = false;  // exit code 0; false after a time-out
  int exit_code = -1;    // -1 after a time-out
  int signal = 0;        // the signal that ended git, or 0
  // Standard output passed the run's bound: std_out is empty, std_err is output_too_large_text and
  // success is false, so no caller reads a cut-off output as the whole.
  bool too_large = false;
};

// The most a run keeps of each of git's output streams (64 MiB). More standard output makes the run
// a failure (too_large); more error output is cut.
inline constexpr std::size_t MAX_GIT_OUTPUT_BYTES = std::size_t{64} << 20;

// "quarvel: git printed more than {n} MB, more than quarvel reads." for a bound of n MiB.
std::string output_too_large_text(std::size_t max_bytes);

// What a failed run has to say for itself: git's standard error when it holds more than white
// space, else its standard output (where git prints "nothing to commit"; decoded leniently when it
// was kept undecoded), else a text naming the
// exit status ("git exited with status 1 and printed nothing."). A run ended by a signal says so
// first: "git was ended by signal 9 and printed nothing.", or "git was ended by signal 9 before it
// finished. what it printed until then:" and, on the next line, what it printed.
std::string failure_text(const GitOutput& output);

// The step for a run that must succeed: the run's output when git exited with code 0; otherwise
// the run's error, which is the runner's own text when git did not run, or failure_text of the run.
// It takes any run's result (run_git, run_git_bounded, run_git_without_editor or a helper over
// them), so a caller that must fail with git's reason writes
//   auto out = must_succeed(run_git(repo_path, args));
//   if (!out) return std::move(out).take_error();
// A caller that reads a failure as an answer (an exit code 1 that means "no", an error output it
// classifies) looks at the GitOutput itself instead.
Expected<GitOutput> must_succeed(Expected<GitOutput> run);

// Runs `git -C <repo_path> <args...>` with GIT_TERMINAL_PROMPT=0, a batch-mode SSH command, an
// editor that fails at once (GIT_EDITOR and GIT_SEQUENCE_EDITOR "false", so a run that wants a
// message fails saying so instead of waiting) and git's messages in English (GitLanguage), without
// any of kRepositoryEnvNames or kPathAndDiffEnvNames, never through a shell. An argument holding NUL is
// refused before anything runs ("a git argument can't contain a NUL character."). Blocks until git
// exits or its time-out ends it (git_timeout_secs); a time-out gives a failed GitOutput with empty
// std_out and, as std_err, GIT_TIMEOUT_MESSAGE for a network command, local_timeout_text else. Errors: "failed to run git: {}" when git
// cannot be started, "failed to wait on git: {}" when its state cannot be asked; an empty or relative
// repo_path is refused before anything runs (see check_repo_path).
Expected<GitOutput> run_git(std::string_view repo_path, const Args& args,
                            std::optional<std::string_view> input = std::nullopt,
                            std::uint64_t timeout_secs = DEFAULT_GIT_TIMEOUT_SECS);

// The console's run: as run_git without input, but with git's messages in the user's language and
// the user's kPathAndDiffEnvNames.
Expected<GitOutput> run_git_in_users_language(std::string_view repo_path, const Args& args,
                                              std::uint64_t timeout_secs);

// Runs a query that reads only, keeping at most max_out_bytes of its standard output: past that, git
// is stopped at once and the answer is too_large. Otherwise as run_git.
Expected<GitOutput> run_git_bounded(std::string_view repo_path, const Args& args,
                                    std::size_t max_out_bytes,
                                    std::optional<std::string_view> input = std::nullopt,
                                    std::uint64_t timeout_secs = DEFAULT_GIT_TIMEOUT_SECS);

// As run_git_bounded, and each line of standard output (split and decoded as split_lines of the
// whole output would give it) is handed to `on_line` as soon as git has printed it, on a thread of
// the run's own: a long output is read while git still prints it. `on_line` is never called once
// the run has returned; of a run that failed it was told only part of the output. A throw from
// it makes the run's error.
Expected<GitOutput> run_git_bounded_by_line(std::string_view repo_path, const Args& args,
                                            std::size_t max_out_bytes,
                                            std::optional<std::string_view> input,
                                            std::uint64_t timeout_secs,
                                            const std::function<void(std::string_view)>& on_line);

// As run_git, but standard output is the bytes git printed, undecoded: for a listing of paths
// (status -z and the like), whose names must go back to git exactly as git gave them.
Expected<GitOutput> run_git_bytes(std::string_view repo_path, const Args& args,
                                  std::optional<std::string_view> input = std::nullopt);

// As run_git_bounded, but standard output is the bytes git printed, undecoded: for a patch that
// goes back to git, whose lines must be the file's bytes.
Expected<GitOutput> run_git_bytes_bounded(std::string_view repo_path, const Args& args,
                                          std::size_t max_out_bytes);

// Runs git with the editor override for the commands that could open an editor (merge, rebase,
// revert, commit and their continue steps): "-c" "core.editor=true" ahead of args, and GIT_EDITOR
// (and GIT_SEQUENCE_EDITOR) set to "true" in the child's environment, because git ranks GIT_EDITOR
// above core.editor. So no
// editor ever runs, whatever the user's configuration or environment says. Same results, errors
// and time-out policy as run_git.
Expected<GitOutput> run_git_without_editor(std::string_view repo_path, const Args& args);

// The command line shown to the user: "git" and each argument, quoted where a shell would need it.
std::string display_command(const Args& args);

// Notes each git run that this thread starts through run_git, run_git_bounded or
// run_git_without_editor while the object lives, in order, as the window shows a run:
// display_command of its arguments after the options ahead of the subcommand that set a key for
// the one run (-c key=value) or only change how git reads paths or locks (--no-optional-locks,
// --literal-pathspecs). A result that runs none of its own commands (an undo refused by its check)
// shows these queries as what ran. Notes nest: a run is noted by every one alive on the thread.
class GitRunNotes {
 public:
  GitRunNotes();
  ~GitRunNotes();
  GitRunNotes(const GitRunNotes&) = delete;
  GitRunNotes& operator=(const GitRunNotes&) = delete;

  // The runs joined with " && ", as a result shows several runs; empty when none ran.
  std::string shown() const;

 private:
  friend void note_git_run(const Args& args);
  std::vector<std::string> lines_;
  GitRunNotes* outer_;
};

struct GitAvailability {
  bool available = false;
  std::optional<std::string> version;  // git's version line, trimmed; none when not available
};

// {"available": ..., "version": ...}
void write_json(JsonOut& out, const GitAvailability& availability);

// Runs plain `git --version`; never fails.
GitAvailability check_git_available_blocking();

}  // namespace quarvel
