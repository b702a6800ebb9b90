// One call of a native command, as the dispatcher hands it to the command's entry.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "json/json_out.h"

namespace quarvel {

// Settles the page's pending call exactly once: resolve with a JSON text or reject with a text.
// Copies share one call; only the first answer counts. Callable from any thread: the transport behind
// it (the page bridge, the invoke tool) takes the answer to where it belongs.
class CommandResponder {
 public:
  using Settle = std::function<void(bool resolved, std::string text)>;

  explicit CommandResponder(Settle settle) : state_(std::make_shared<State>(std::move(settle))) {}

  void resolve(std::string json_text) const { settle(true, std::move(json_text)); }
  void reject(std::string text) const { settle(false, std::move(text)); }

 private:
  struct State {
    explicit State(Settle s) : settle(std::move(s)) {}
    Settle settle;
    std::atomic<bool> answered{false};
  };
  void settle(bool resolved, std::string text) const {
    if (state_->answered.exchange(true)) return;
    state_->settle(resolved, std::move(text));
  }
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string name;
  // The arguments as the page sent them: normally an object with camelCase keys.
  Json args = Json::object();
  // The page sent raw bytes instead of JSON; no command accepts them.
  bool bytes_payload = false;
  CommandResponder responder;
};

// The rejection of a call whose name no handler answers.
inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace quarvel
