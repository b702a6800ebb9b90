// Starting one child process with piped output, optional input, exit polling and a time-out.
//
// The only place that starts programs. Two implementations: process_posix.cc and process_windows.cc,
// chosen by the build. Both report through the same result type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/expected.h"

namespace quarvel {

inline constexpr int kPollIntervalMs = 50;
// How long a child stopped at its time-out may take to end after the polite signal (POSIX: SIGTERM
// to its whole process group, on which git removes its lock files) before the hard kill.
inline constexpr int kStopGraceMs = 3000;
// How much of each output stream a run keeps unless its spec says otherwise.
inline constexpr std::size_t kDefaultMaxOutputBytes = std::size_t{64} << 20;  // 64 MiB

struct ProcessSpec {
  std::string program;            // started by name, found on the search path
  std::vector<std::string> args;  // the arguments after the program name, each its own word
  // Variables added to the inherited environment, replacing inherited values of the same names.
  std::vector<std::pair<std::string, std::string>> env;
  // Inherited variables the child must not see. A name ending in '*' stands for every variable
  // whose name starts with what comes before it (GIT_CONFIG_KEY_*). Names compare as the platform
  // compares them: exactly on POSIX, ignoring case on Windows.
  std::vector<std::string> removed_env;
  std::optional<std::string>
      input;  // written to standard input by its own thread; none: null device
  std::optional<std::uint64_t> timeout_secs;  // none: wait for the exit however long it takes
  // The most bytes kept of each output stream. What comes after is read and dropped, so the child
  // never blocks on a full pipe, and the stream is marked as over its limit.
  std::size_t max_output_bytes = kDefaultMaxOutputBytes;
  // Stop the child as at a time-out once its standard output is over the limit (for a query,
  // whose further output would only be dropped); otherwise it runs to its end.
  bool stop_when_over_limit = false;
  // Told each piece of standard output that is kept, in order, as soon as it is read (on a reader
  // thread, while the child still runs), for a caller that reads a long output as it comes. It is
  // never called once run_process has returned. It must not throw (a throw stops the telling).
  std::function<void(std::string_view)> on_output;
  bool no_window = true;  // Windows: CREATE_NO_WINDOW
  // Runs on the calling thread once the child is running (its input written and its output read by
  // threads of their own), before the time-out starts to count: whoever must know what the child
  // has set up before a time-out can stop it waits for that here. The engine's own runs leave it
  // empty.
  std::function<void()> before_timeout;
};

struct ProcessOutput {
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  int exit_code = -1;
  int signal = 0;          // POSIX: the signal that ended the child (exit_code is then 128 + it)
  bool timed_out = false;  // the time-out ran out; the child (and its process group) was stopped
  // The stream passed max_output_bytes (or memory for it ran out): `out` or `err` holds only its
  // beginning.
  bool out_over_limit = false;
  bool err_over_limit = false;
};

enum class ProcessFailure {
  start,  // the child could not be started
  wait,   // asking for the child's state failed
};

struct ProcessError {
  ProcessFailure kind;
  std::string message;  // the system error's description
};

// Runs the child to its end, or to its time-out. Polls the child every kPollIntervalMs, the first
// poll at once. At the time-out the child is stopped: on POSIX its process group gets SIGTERM, and
// whatever of it is left after kStopGraceMs gets SIGKILL; on Windows, where a child without a
// console window has no polite signal to take, its job is terminated. Returns the output, or the
// failure with the system's text.
std::variant<ProcessOutput, ProcessError> run_process(const ProcessSpec& spec);

}  // namespace quarvel
