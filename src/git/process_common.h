// The parts of running a child that both platforms share: the output the reader threads collect, the
// collection after the child's exit, and the pace of the exit polls with the time-out check.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "git/process.h"

namespace quarvel {

inline constexpr const char* kNulInArgumentText = "an argument holds a NUL character";

// Whether a program name, an argument or an environment entry holds a NUL: the child would see the
// word cut there (on Windows the whole command line would end), so such a spec is never started.
inline bool spec_holds_nul(const ProcessSpec& spec) {
  const auto has_nul = [](const std::string& word) { return word.find('\0') != std::string::npos; };
  if (has_nul(spec.program)) return true;
  for (const auto& arg : spec.args) {
    if (has_nul(arg)) return true;
  }
  for (const auto& [name, value] : spec.env) {
    if (has_nul(name) || has_nul(value)) return true;
  }
  return false;
}

// Whether one of ProcessSpec::removed_env's names stands for the variable `name`: the same name, or,
// for a pattern ending in '*', a name that starts with the rest. `same` compares two names the way
// the platform does.
template <class Char, class Same>
bool names_variable(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name,
                    Same same) {
  if (!pattern.empty() && pattern.back() == Char('*')) {
    pattern.remove_suffix(1);
    return name.size() >= pattern.size() && same(name.substr(0, pattern.size()), pattern);
  }
  return same(name, pattern);
}

// What the two readers collect; shared with the reader threads, which may outlive the run. Each
// stream keeps at most max_bytes; a reader never throws (memory that cannot be had marks the
// stream as over its limit instead of ending the program from a thread).
struct CollectedOutput {
  explicit CollectedOutput(std::size_t max, std::function<void(std::string_view)> on_out = {})
      : max_bytes(max), on_output(std::move(on_out)) {}
  const std::size_t max_bytes;
  // ProcessSpec::on_output, called under `mu` (so that stop_telling waits for a call under way)
  // until stop_telling.
  std::function<void(std::string_view)> on_output;
  std::mutex mu;
  std::condition_variable cv;
  std::string out;
  std::string err;
  bool out_over = false;
  bool err_over = false;
  int open_readers = 2;

  void append(bool is_out, const char* data, std::size_t n) noexcept {
    std::lock_guard lock(mu);
    std::string& text = is_out ? out : err;
    bool& over = is_out ? out_over : err_over;
    if (over) return;
    const std::size_t room = max_bytes - std::min(max_bytes, text.size());
    const std::size_t kept = std::min(n, room);
    try {
      text.append(data, kept);
    } catch (const std::exception&) {  // std::bad_alloc, std::length_error
      over = true;
      cv.notify_all();
      return;
    }
    if (is_out && on_output && kept > 0) {
      try {
        on_output(std::string_view(data, kept));
      } catch (...) {
        on_output = nullptr;
      }
    }
    if (n > room) {
      over = true;
      cv.notify_all();
    }
  }

  // Once the run returns: nothing more is told, and a call under way has ended.
  void stop_telling() {
    std::lock_guard lock(mu);
    on_output = nullptr;
  }

  bool out_over_limit() {
    std::lock_guard lock(mu);
    return out_over;
  }

  // A reader reached the end of its pipe (or a read error) and closed it.
  void reader_done() {
    std::lock_guard lock(mu);
    --open_readers;
    cv.notify_all();
  }

  // After the child exited: the pipes close when it is gone, unless something it started keeps them
  // open. Such a straggler must not hold the run forever: after a grace period end_stragglers() ends
  // it too. Whatever was read by then is the result's output.
  template <class EndStragglers>
  void collect_after_exit(ProcessOutput& result, EndStragglers end_stragglers) {
    std::unique_lock lock(mu);
    const auto done = [this] { return open_readers == 0; };
    if (!cv.wait_for(lock, std::chrono::seconds(2), done)) {
      end_stragglers();
      cv.wait_for(lock, std::chrono::seconds(2), done);
    }
    // Once both readers are done nothing else touches the buffers; a reader still blocked keeps
    // appending to the shared ones, so those are copied.
    result.out_over_limit = out_over;
    result.err_over_limit = err_over;
    if (open_readers == 0) {
      result.out = std::move(out);
      result.err = std::move(err);
    } else {
      result.out = out;
      result.err = err;
    }
  }
};

// The exit polls of one run: the first at once, then a pause between polls.
class PollPacer {
 public:
  // Whether the run's time-out (whole seconds since the start) has run out.
  bool timed_out(const std::optional<std::uint64_t>& timeout_secs) const {
    if (!timeout_secs) return false;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
            .count();
    return static_cast<std::uint64_t>(elapsed) >= *timeout_secs;
  }

  // Between polls, wake as soon as both output pipes close: a git run that ends in a few
  // milliseconds must not wait out a whole poll interval. Once they are closed, the child is about
  // to exit (or lives on without output); the polls then back off from a tenth of a millisecond
  // (a git that closed its output has all but ended: a whole millisecond would be a tenth of a short
  // run's time) up to the interval.
  void pause(CollectedOutput& collected) {
    {
      std::unique_lock lock(collected.mu);
      if (collected.open_readers > 0) {
        collected.cv.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs),
                              [&] { return collected.open_readers == 0; });
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(idle_us_));
    idle_us_ = std::min(idle_us_ * 2, kPollIntervalMs * 1000);
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int idle_us_ = 100;
};

}  // namespace quarvel
