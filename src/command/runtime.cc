#include "command/runtime.h"

#include <chrono>

namespace quarvel {

Runtime::Runtime(unsigned worker_threads) {
  if (worker_threads == 0) worker_threads = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(worker_threads);
  for (unsigned i = 0; i < worker_threads; ++i) workers_.emplace_back([this] { worker_loop(); });
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The workers finish every task queued so far; a task spawned from now on runs on the thread that
  // spawns it, so the answer of a body that is still running is not lost.
  for (auto& t : workers_) t.join();
  // Blocking threads finish the body they run; idle ones are woken to end.
  std::unique_lock lock(blocking_mu_);
  blocking_stopping_ = true;
  blocking_cv_.notify_all();
  blocking_done_cv_.wait(lock, [this] { return live_blocking_ == 0; });
}

void Runtime::spawn(Task task) {
  {
    std::unique_lock lock(mu_);
    if (stopping_) {
      lock.unlock();
      run_guarded(task);
      return;
    }
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void Runtime::run_guarded(Task& task) {
  // Tasks answer their own failures (run_body, the dispatcher); this only keeps a stray exception
  // from ending the program.
  try {
    task();
  } catch (...) {
  }
}

void Runtime::worker_loop() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(task);
  }
}

void Runtime::spawn_blocking(Task task) {
  std::unique_lock lock(blocking_mu_);
  blocking_queue_.push_back(std::move(task));
  // Every queued body needs a thread of its own: reuse a waiting one, else start another.
  if (blocking_queue_.size() <= idle_blocking_) {
    blocking_cv_.notify_one();
    return;
  }
  // The lock stays held while the thread starts, so the task at the back is still this one if the
  // start fails.
  ++live_blocking_;
  try {
    std::thread([this] { blocking_loop(); }).detach();
  } catch (...) {
    // No thread for this body: take it back out of the queue and let the caller answer the failure.
    --live_blocking_;
    blocking_queue_.pop_back();
    blocking_done_cv_.notify_all();
    throw;
  }
}

void Runtime::blocking_loop() {
  std::unique_lock lock(blocking_mu_);
  for (;;) {
    if (!blocking_queue_.empty()) {
      Task task = std::move(blocking_queue_.front());
      blocking_queue_.pop_front();
      lock.unlock();
      run_guarded(task);
      task = nullptr;
      lock.lock();
      continue;
    }
    if (blocking_stopping_) break;
    // Stay around a little for the next body, then end.
    ++idle_blocking_;
    const bool has_work = blocking_cv_.wait_for(lock, std::chrono::seconds(10), [this] {
      return !blocking_queue_.empty() || blocking_stopping_;
    });
    --idle_blocking_;
    if (!has_work) break;
  }
  --live_blocking_;
  blocking_done_cv_.notify_all();
}

}  // namespace quarvel
