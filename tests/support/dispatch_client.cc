/*
 * Sends a command through the dispatcher and turns its callback answer into a blocking call with a
 * time limit. The rest reads /proc to count this process's descriptors and threads, and to find
 * processes that carry a marker variable in their environment.
 */
#include "support/dispatch_client.h"

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "main/dispatcher.h"

namespace quarvel::testing {

namespace fs = std::filesystem;

DispatchClient::DispatchClient() : rt_(4), app_(AppHandle::from_environment()) {}

std::optional<Answer> DispatchClient::call(const std::string& name, Json args,
                                           std::chrono::seconds bound) {
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Answer> answer;
  };
  // Shared with the responder, so an answer that arrives after the time limit still writes into a
  // live slot.
  auto slot = std::make_shared<Slot>();
  CommandResponder responder([slot](bool resolved, std::string text) {
    std::lock_guard lock(slot->mu);
    slot->answer = Answer{resolved, std::move(text)};
    slot->cv.notify_all();
  });
  // No handler took the call, so the answer is made here at once instead of waiting out the bound.
  if (!invoke_handler(CommandCall{name, std::move(args), false, responder}, app_, rt_)) {
    return Answer{false, command_not_found(name)};
  }
  std::unique_lock lock(slot->mu);
  // The predicate is tested before the first wait, so an answer given during invoke_handler is not
  // missed.
  slot->cv.wait_for(lock, bound, [&] { return slot->answer.has_value(); });
  return slot->answer;
}

std::size_t open_descriptor_count() {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
  return n - 1;  // the iterator's own
}

std::size_t thread_count() {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator("/proc/self/task"); it != fs::directory_iterator(); ++it)
    ++n;
  return n;
}

namespace {
constexpr const char* kMarkName = "QUARVEL_TEST_CHILD_MARK";
}

ChildMark::ChildMark() {
  std::random_device random;
  // The process id and a random number keep this mark apart from those of other test programs
  // running at the same time.
  value_ = std::to_string(getpid()) + "-" + std::to_string(random());
  ::setenv(kMarkName, value_.c_str(), 1);
}

ChildMark::~ChildMark() { ::unsetenv(kMarkName); }

std::size_t ChildMark::running(std::chrono::milliseconds bound) const {
  const std::string needle = std::string(kMarkName) + "=" + value_;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    std::size_t found = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      // Only the all-digit entries of /proc are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (name == std::to_string(getpid())) continue;
      // A process that has ended since the listing, or whose environment may not be read, yields
      // an empty string and is not counted.
      std::ifstream in(entry.path() / "environ", std::ios::binary);
      const std::string environ((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
      // A zombie keeps no environment; one that was reaped is gone.
      if (environ.find(needle) != std::string::npos) ++found;
    }
    // Tested after the scan, so even a zero bound scans once.
    if (found == 0 || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace quarvel::testing
