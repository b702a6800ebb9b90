#include "main/dispatcher.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "main/command_table.h"
#include "main/tour_marker.h"

namespace quarvel {
namespace {

// The turns of the calls that wait for one another (RepoTurn::waits), per repository path: at most
// one of them runs per repository; the others wait, first come first started. Kept in the runtime,
// so every caller of one runtime (the window's bridge, the invoke tool, tests) shares the turns.
class RepoTurns {
 public:
  // Starts start() now when no call holds the repository's turn, else once the calls queued before
  // it have ended.
  void take(const std::string& repo, std::function<void()> start) {
    {
      std::lock_guard lock(mu_);
      auto [it, free] = waiting_.try_emplace(repo);
      if (!free) {
        it->second.push_back(std::move(start));
        return;
      }
    }
    start();
  }
  // The call holding the repository's turn has answered: the next one queued starts.
  void pass(const std::string& repo) {
    std::function<void()> next;
    {
      std::lock_guard lock(mu_);
      auto it = waiting_.find(repo);
      if (it == waiting_.end()) return;
      if (it->second.empty()) {
        waiting_.erase(it);
        return;
      }
      next = std::move(it->second.front());
      it->second.pop_front();
    }
    next();
  }

 private:
  std::mutex mu_;
  // A repository is a key while one of its calls runs; the value holds the calls waiting after it.
  std::unordered_map<std::string, std::deque<std::function<void()>>> waiting_;
};

// One repository written two ways ("/r/app", "/r/app/", "/r/./app") takes one turn. A call without
// a text repoPath has none (its entry rejects it at once).
std::optional<std::string> turn_key(const CommandCall& call) {
  if (!call.args.is_object()) return std::nullopt;
  const auto it = call.args.find("repoPath");
  if (it == call.args.end() || !it->is_string()) return std::nullopt;
  std::string key = std::filesystem::path(it->get<std::string>()).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

void start_entry(CommandEntry entry, CommandCall call, Runtime& rt) {
  rt.spawn([entry, &rt, call = std::move(call)]() mutable {
    // An entry that fails while it decodes or starts its body still answers its own call.
    const CommandResponder responder = call.responder;
    try {
      entry(std::move(call), rt);
    } catch (const std::exception& e) {
      responder.reject(detail::panic_text(rt.next_task_id(), &e));
    } catch (...) {
      responder.reject(detail::panic_text(rt.next_task_id(), nullptr));
    }
  });
}

}  // namespace

bool invoke_handler(CommandCall call, const AppHandle& app, Runtime& rt) {
  const std::string_view name = call.name;
  // The shortest command names have 4 bytes, the longest 20.
  if (name.size() < 4 || name.size() > 20) return false;

  if (name == "check_tour_offered") {
    auto offered = check_tour_offered(app);
    if (offered) {
      call.responder.resolve(*offered ? "true" : "false");
    } else {
      call.responder.reject(offered.error());
    }
    return true;
  }
  if (name == "mark_tour_offered") {
    auto marked = mark_tour_offered(app);
    if (marked) {
      call.responder.resolve("null");
    } else {
      call.responder.reject(marked.error());
    }
    return true;
  }

  for (const auto& row : async_commands()) {
    if (row.name.size() == name.size() && row.name == name) {
      const CommandEntry entry = row.entry;
      const std::optional<std::string> key =
          row.turn == RepoTurn::waits ? turn_key(call) : std::nullopt;
      if (!key) {
        start_entry(entry, std::move(call), rt);
        return true;
      }
      // The turn passes on once the call has answered, whichever way it ends.
      RepoTurns& turns = rt.shared<RepoTurns>();
      const CommandResponder answer = call.responder;
      call.responder =
          CommandResponder([answer, &turns, repo = *key](bool resolved, std::string text) {
            if (resolved) {
              answer.resolve(std::move(text));
            } else {
              answer.reject(std::move(text));
            }
            turns.pass(repo);
          });
      turns.take(*key, [entry, &rt, call = std::move(call)]() mutable {
        start_entry(entry, std::move(call), rt);
      });
      return true;
    }
  }
  return false;
}

}  // namespace quarvel
