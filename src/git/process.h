// Starting one child process with piped output, optional input, exit polling and a time-out.
//
// The only place that starts programs. Two implementations: process_posix.cc and process_windows.cc,
// chosen by the build. Both report through the same result type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/expected.h"

namespace quarvel {

inline constexpr int kPollIntervalMs = 50;
// How long a child stopped at its time-out may take to end after the polite signal (POSIX: SIGTERM
// to its whole process group, on which git removes its lock files) before the hard kill.
inline constexpr int kStopGraceMs = 3000;

struct ProcessSpec {
  std::string program;                // started by name, found on the search path
  std::vector<std::string> args;      // the arguments after the program name, each its own word
  // Variables added to the inherited environment, replacing inherited values of the same names.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> input;   // written to standard input by its own thread; none: null device
  std::optional<std::uint64_t> timeout_secs;  // none: wait for the exit however long it takes
  bool no_window = true;              // Windows: CREATE_NO_WINDOW
};

struct ProcessOutput {
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  int exit_code = -1;
  int signal = 0;          // POSIX: the signal that ended the child (exit_code is then 128 + it)
  bool timed_out = false;  // the time-out ran out; the child (and its process group) was stopped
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
