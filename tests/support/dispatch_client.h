// Test support: calls through the real dispatcher and runtime, as the window's bridge makes them, and
// the process facts the attack tests compare before and after (open descriptors, threads, and child
// processes left running).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "command/runtime.h"
#include "json/json_out.h"
#include "main/app_handle.h"

namespace quarvel::testing {

struct Answer {
  bool resolved = false;
  std::string text;
};

class DispatchClient {
 public:
  DispatchClient();
  // The answer, or none when none came within the bound.
  std::optional<Answer> call(const std::string& name, Json args,
                             std::chrono::seconds bound = std::chrono::seconds(60));
  Runtime& runtime() { return rt_; }
  const AppHandle& app() const { return app_; }

 private:
  Runtime rt_;
  AppHandle app_;
};

// The number of open descriptors and of threads of this process.
std::size_t open_descriptor_count();
std::size_t thread_count();

// Marks every process this test program starts from now on (through an environment variable that
// git and its children inherit), and counts the marked processes still running.
class ChildMark {
 public:
  ChildMark();
  ~ChildMark();
  ChildMark(const ChildMark&) = delete;
  ChildMark& operator=(const ChildMark&) = delete;
  // Marked processes still running, after waiting up to the bound for them to end.
  std::size_t running(std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) const;

 private:
  std::string value_;
};

}  // namespace quarvel::testing
