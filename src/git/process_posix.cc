// POSIX child processes: posix_spawnp into a process group of the child's own, close-on-exec pipes,
// reader and writer threads that are never joined blindly.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "git/process.h"
#include "git/process_common.h"
#include "util/os_error.h"

extern char** environ;

namespace quarvel {
namespace {

void read_all(int fd, std::shared_ptr<CollectedOutput> c, bool is_out) {
  char chunk[65536];  // on the thread's own stack: nothing to allocate, nothing to throw
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      c->append(is_out, chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of file, or a read error: keep what was read
    }
  }
  ::close(fd);
  c->reader_done();
}

void write_all(int fd, std::shared_ptr<const std::string> input) {
  // A child that exits without reading must not take the process down with SIGPIPE: block it in this
  // thread, so a failed write reports EPIPE and the pending signal dies with the thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::size_t done = 0;
  while (done < input->size()) {
    const ssize_t n = ::write(fd, input->data() + done, input->size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // ignored: git sees its input cut short
    }
  }
  ::close(fd);
  struct timespec zero {};
  while (sigtimedwait(&set, nullptr, &zero) > 0) {
  }
}

// Moves fd above the standard streams: when the program was started with one of them closed, a pipe
// end could land on 0, 1 or 2 and be clobbered by the child's own redirections.
bool above_std_streams(int& fd) {
  if (fd > STDERR_FILENO) return true;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int e = errno;
  ::close(fd);
  fd = moved;
  errno = e;
  return moved >= 0;
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return above_std_streams(read) && above_std_streams(write);
  }
  void close_both() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

// The inherited environment without the variables the run replaces or removes, then the run's own.
std::vector<std::string> build_environment(const ProcessSpec& spec) {
  const auto same = [](std::string_view a, std::string_view b) { return a == b; };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(spec.env.begin(), spec.env.end(),
                                      [&](const auto& kv) { return name == kv.first; });
    const bool removed = std::any_of(spec.removed_env.begin(), spec.removed_env.end(),
                                     [&](const std::string& pattern) {
                                       return names_variable(std::string_view(pattern), name, same);
                                     });
    if (!replaced && !removed) env.emplace_back(entry);
  }
  for (const auto& [name, value] : spec.env) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& words) {
  std::vector<char*> out;
  out.reserve(words.size() + 1);
  for (auto& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// A write to a pipe whose reader is gone must fail with EPIPE rather than end the program. The
// children get the default disposition back (posix_spawnattr_setsigdefault below).
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Ends the child's whole process group and reaps the child.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Stops a child at its time-out so that it can clean up after itself: git (and a hook or filter it
// runs) gets SIGTERM, on which git removes its lock files; after the grace period whatever of the
// group is left gets SIGKILL. The child is reaped last: until then its process id, and so the
// group's, cannot be given to another process.
void stop_and_reap(pid_t pid) {
  ::kill(-pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
  for (;;) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) break;  // it has ended; not reaped yet
    if (r < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_and_reap(pid);
}

}  // namespace

std::variant<ProcessOutput, ProcessError> run_process(const ProcessSpec& spec) {
  if (spec_holds_nul(spec)) return ProcessError{ProcessFailure::start, kNulInArgumentText};
  ignore_sigpipe();
  Pipe out_pipe, err_pipe, in_pipe;
  if (!out_pipe.open() || !err_pipe.open() || (spec.input && !in_pipe.open())) {
    const int e = errno;
    out_pipe.close_both();
    err_pipe.close_both();
    in_pipe.close_both();
    return ProcessError{ProcessFailure::start, os_error_text(e)};
  }

  std::vector<std::string> argv_words;
  argv_words.reserve(spec.args.size() + 1);
  argv_words.push_back(spec.program);
  argv_words.insert(argv_words.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> env_words = build_environment(spec);
  std::vector<char*> argv = c_strings(argv_words);
  std::vector<char*> envp = c_strings(env_words);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.input) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe.read, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write, STDERR_FILENO);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that a time-out ends git and everything it started. Signals the
  // program ignores (SIGPIPE) go back to their defaults in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &no_mask);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  // The child's ends belong to the child now.
  ::close(out_pipe.write);
  ::close(err_pipe.write);
  if (spec.input) ::close(in_pipe.read);

  if (rc != 0) {
    ::close(out_pipe.read);
    ::close(err_pipe.read);
    if (spec.input) ::close(in_pipe.write);
    return ProcessError{ProcessFailure::start, os_error_text(rc)};
  }

  auto collected = std::make_shared<CollectedOutput>(spec.max_output_bytes, spec.on_output);
  // Whichever way the run returns, its caller is told no more of the output after it.
  struct StopTelling {
    CollectedOutput& collected;
    ~StopTelling() { collected.stop_telling(); }
  } stop_telling{*collected};
  int started = 0;  // how many of the pipe ends below a thread has taken over
  try {
    if (spec.input) {
      auto input = std::make_shared<const std::string>(*spec.input);
      std::thread(write_all, in_pipe.write, std::move(input)).detach();
    }
    started = 1;
    std::thread(read_all, out_pipe.read, collected, true).detach();
    started = 2;
    std::thread(read_all, err_pipe.read, collected, false).detach();
  } catch (...) {
    // No thread for a stream: end the child rather than leave it running unreaped, then let the
    // failure end the command.
    kill_and_reap(pid);
    if (started < 1 && spec.input) ::close(in_pipe.write);
    if (started < 2) ::close(out_pipe.read);
    ::close(err_pipe.read);
    throw;
  }

  if (spec.before_timeout) spec.before_timeout();
  PollPacer pacer;  // the start instant: now, after all threads have started (and the wait above)
  for (;;) {
    int status = 0;
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w < 0) {
      if (errno == EINTR) continue;
      return ProcessError{ProcessFailure::wait, os_error_text(errno)};
    }
    if (w == pid) {
      ProcessOutput result;
      result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
      collected->collect_after_exit(result, [&] { ::kill(-pid, SIGKILL); });
      return result;
    }
    if (pacer.timed_out(spec.timeout_secs)) {
      stop_and_reap(pid);  // the whole group: no grandchild outlives the run
      ProcessOutput result;
      result.timed_out = true;
      return result;  // readers are let go; they end once the pipes close
    }
    if (spec.stop_when_over_limit && collected->out_over_limit()) {
      stop_and_reap(pid);
      ProcessOutput result;
      result.out_over_limit = true;
      return result;
    }
    pacer.pause(*collected);
  }
}

}  // namespace quarvel
