// The asynchronous task runtime: a few worker threads that run command entries, and a pool of
// blocking threads, one per running command body, so that a slow git run never delays another call.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace quarvel {

class Runtime {
 public:
  using Task = std::function<void()>;

  explicit Runtime(unsigned worker_threads = 0);  // 0: one per core, at least 2
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Queues a short task on the worker threads. Once the runtime is being destroyed the task runs at
  // once on the calling thread instead.
  void spawn(Task task);
  // Runs a blocking task on a thread of its own from the blocking pool. Throws std::system_error
  // when no thread can be started for it (the task is then dropped).
  void spawn_blocking(Task task);
  // A decimal identifier for a new task, unique within this runtime.
  std::uint64_t next_task_id() { return next_id_.fetch_add(1) + 1; }

  // The one T of this runtime, made on first use and kept until the runtime ends: what the commands
  // keep between calls (a cache). T must be safe to use from several command bodies at once.
  template <class T>
  T& shared() {
    std::lock_guard lock(shared_mu_);
    std::shared_ptr<void>& slot = shared_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  void worker_loop();
  void blocking_loop();
  static void run_guarded(Task& task);

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;

  // Idle blocking threads wait here for a while before they end.
  std::mutex blocking_mu_;
  std::condition_variable blocking_cv_;
  std::deque<Task> blocking_queue_;
  unsigned idle_blocking_ = 0;
  unsigned live_blocking_ = 0;
  bool blocking_stopping_ = false;
  std::condition_variable blocking_done_cv_;

  std::atomic<std::uint64_t> next_id_{0};

  // Ends with the runtime, after the destructor has waited for every thread that could use it.
  std::mutex shared_mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> shared_;
};

}  // namespace quarvel
