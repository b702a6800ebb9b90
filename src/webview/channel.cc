/*
 * Keeps each channel's messages until the page collects them. send and close change a channel and
 * fetch parks a responder in it; each then calls settle_waiting, which answers the parked
 * responder once there is a message or the channel has closed. The three share one mutex, which
 * stays held through the helpers.
 */
#include "webview/channel.h"

#include <charconv>
#include <string>

namespace quarvel {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

// The digits must fill the rest of the text: "__CHANNEL__:12" gives 12, but "__CHANNEL__:12x", a
// missing number or one beyond 64 bits gives nothing.
std::optional<std::uint64_t> channel_id(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  if (text.substr(0, kChannelPrefix.size()) != kChannelPrefix) return std::nullopt;
  text.remove_prefix(kChannelPrefix.size());
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::string ChannelHub::answer_text(Channel& channel) {
  Json messages = Json::array();
  for (Json& message : channel.queued) messages.push_back(std::move(message));
  channel.queued.clear();
  return Json{{"messages", std::move(messages)}, {"closed", channel.closed}}.dump();
}

void ChannelHub::settle_waiting(std::uint64_t id, Channel& channel) {
  if (!channel.waiting || (channel.queued.empty() && !channel.closed)) return;
  CommandResponder responder = std::move(*channel.waiting);
  channel.waiting.reset();
  const bool closed = channel.closed;
  responder.resolve(answer_text(channel));
  // The page has now been told of the closing, so the entry can go. The channel reference is dead
  // after this.
  if (closed) channels_.erase(id);
}

void ChannelHub::forget_old_closed() {
  std::size_t closed = 0;
  for (const auto& [id, channel] : channels_) closed += channel.closed ? 1 : 0;
  while (closed > kMaxClosedUnread) {
    // closed_order grows with each closing, so the smallest one marks the channel that closed
    // first.
    auto oldest = channels_.end();
    for (auto it = channels_.begin(); it != channels_.end(); ++it) {
      if (it->second.closed &&
          (oldest == channels_.end() || it->second.closed_order < oldest->second.closed_order)) {
        oldest = it;
      }
    }
    channels_.erase(oldest);
    --closed;
  }
}

void ChannelHub::send(std::uint64_t id, Json message) {
  std::lock_guard lock(mu_);
  Channel& channel = channels_[id];
  if (channel.closed) return;
  // At the bound the oldest message makes room for the new one.
  if (channel.queued.size() >= kMaxQueued) channel.queued.pop_front();
  channel.queued.push_back(std::move(message));
  settle_waiting(id, channel);
}

void ChannelHub::close(std::uint64_t id) {
  std::lock_guard lock(mu_);
  Channel& channel = channels_[id];
  if (channel.closed) return;
  channel.closed = true;
  channel.closed_order = ++closings_;
  settle_waiting(id, channel);
  forget_old_closed();
}

void ChannelHub::fetch(std::uint64_t id, CommandResponder responder) {
  std::lock_guard lock(mu_);
  Channel& channel = channels_[id];
  if (channel.waiting) {
    channel.waiting->resolve(Json{{"messages", Json::array()}, {"closed", false}}.dump());
  }
  channel.waiting = std::move(responder);
  settle_waiting(id, channel);
}

}  // namespace quarvel
