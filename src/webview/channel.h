// Channels: how a service streams messages to the page while one of its calls runs (the updater's
// download progress). The page names a channel in a call's arguments as the text "__CHANNEL__:<id>"
// (an id of its own choosing) and collects what the service sent with the framework's fetch call
// "plugin:__channel__|fetch" {"id": <id>}: it answers {"messages": [...], "closed": bool} as soon as
// there is at least one message or the sender has closed the channel, and waits until then. A page
// that never fetches loses nothing but the messages.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "command/call.h"
#include "json/json_out.h"

namespace quarvel {

inline constexpr std::string_view kChannelFetch = "plugin:__channel__|fetch";

// The id of a channel argument, or nothing when the value is not one.
std::optional<std::uint64_t> channel_id(const Json& value);

class ChannelHub {
 public:
  // Thread-safe; the messages of one channel keep their order.
  void send(std::uint64_t id, Json message);
  void close(std::uint64_t id);
  // Answers now when something is waiting, else when the next message arrives or the channel closes.
  // A later fetch of the same channel answers the earlier one with nothing.
  void fetch(std::uint64_t id, CommandResponder responder);

  // Bounds on what waits for a page that does not fetch.
  static constexpr std::size_t kMaxQueued = 16384;
  static constexpr std::size_t kMaxClosedUnread = 16;

 private:
  struct Channel {
    std::deque<Json> queued;
    bool closed = false;
    std::optional<CommandResponder> waiting;
    std::uint64_t closed_order = 0;
  };
  static std::string answer_text(Channel& channel);
  void settle_waiting(std::uint64_t id, Channel& channel);  // with mu_ held
  void forget_old_closed();                                 // with mu_ held

  std::mutex mu_;
  std::map<std::uint64_t, Channel> channels_;
  std::uint64_t closings_ = 0;
};

}  // namespace quarvel
