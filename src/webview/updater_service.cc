#include "webview/updater_service.h"

#include <atomic>

#include "command/args.h"

namespace quarvel {

namespace {

// A pending update, kept between the check and its installation.
class UpdateResource final : public Resource {
 public:
  explicit UpdateResource(UpdateOffer found) : offer(std::move(found)) {}
  const UpdateOffer offer;
  std::atomic<bool> busy{false};  // a download or an install runs
  std::mutex mu;
  std::shared_ptr<const DownloadedPackage> downloaded;  // checked, from "download"
};

// The answer's text, its fields in the order the page reads them (Json would sort them).
std::string offer_text(std::uint32_t rid, const UpdateOffer& offer) {
  auto text = [](const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  auto optional = [&](const std::optional<std::string>& value) {
    return value ? text(*value) : "null";
  };
  return "{\"rid\":" + std::to_string(rid) + ",\"currentVersion\":" + text(offer.current_version) +
         ",\"version\":" + text(offer.version) + ",\"date\":" + optional(offer.date) +
         ",\"body\":" + optional(offer.body) + ",\"rawJson\":" + text(offer.raw_json) + "}";
}

Expected<std::uint64_t> decode_channel(const Json& value) {
  auto id = channel_id(value);
  if (!id) return make_error(invalid_type(value, "a channel (\"__CHANNEL__:<id>\")"));
  return *id;
}

// Marks the update busy for one download or install; refuses a second one at the same time.
class BusyGuard {
 public:
  explicit BusyGuard(std::shared_ptr<UpdateResource> update) : update_(std::move(update)) {
    held_ = !update_->busy.exchange(true);
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  ~BusyGuard() { release(); }
  bool held() const { return held_; }
  // Before the call is answered, so that the page's next call finds the update free.
  void release() {
    if (held_) update_->busy = false;
    held_ = false;
  }

 private:
  std::shared_ptr<UpdateResource> update_;
  bool held_ = false;
};

}  // namespace

void UpdaterService::run(const CommandResponder& responder, std::function<void()> body) {
  // A body that throws (memory ran out) still answers the page, which would otherwise wait on its
  // "checking" or "installing…" for good.
  auto guarded = [responder, body = std::move(body)] {
    try {
      body();
    } catch (const std::exception& error) {
      responder.reject(std::string("internal error: ") + error.what());
    } catch (...) {
      responder.reject("internal error: the updater failed");
    }
  };
  try {
    runtime_.spawn_blocking(std::move(guarded));
  } catch (const std::exception& error) {
    responder.reject(std::string("internal error: ") + error.what());
  }
}

bool UpdaterService::call(const std::string& command, const CommandCall& call) {
  const CommandResponder responder = call.responder;
  ArgReader args(call);

  if (command == "check") {
    run(responder, [this, responder] {
      auto offer = updater_.check();
      if (!offer) return responder.reject(offer.error());
      if (!offer->has_value()) return responder.resolve("null");
      const std::uint32_t rid = resources_.add(std::make_shared<UpdateResource>(**offer));
      responder.resolve(offer_text(rid, **offer));
    });
    return true;
  }

  if (command != "download_and_install" && command != "download" && command != "install")
    return false;
  const bool wants_channel = command != "install";
  std::optional<std::uint64_t> channel;
  if (wants_channel) {
    channel = args.custom<std::uint64_t>("onEvent", decode_channel);
    if (!channel) {
      responder.reject(args.error());
      return true;
    }
  }
  auto refuse = [&](std::string text) {
    if (channel) channels_.close(*channel);
    responder.reject(std::move(text));
    return true;
  };
  auto rid = args.u64("rid");
  if (!rid) return refuse(args.error());
  auto update = resources_.get<UpdateResource>(*rid);
  if (!update) return refuse("resource id " + std::to_string(*rid) + " is invalid");

  run(responder, [this, responder, command, channel, update] {
    // The channel closes however the body ends, so that the page's fetch of it ends too.
    struct CloseChannel {
      ChannelHub& channels;
      std::optional<std::uint64_t> id;
      ~CloseChannel() {
        if (id) channels.close(*id);
      }
    } close_channel{channels_, channel};
    BusyGuard guard(update);
    const bool free = guard.held();
    auto finish = [&](const Status& status) {
      guard.release();
      if (channel) channels_.close(*channel);
      close_channel.id.reset();
      if (status) return responder.resolve("null");
      responder.reject(status.error());
    };
    if (!free) return finish(make_error("the update is already being downloaded or installed"));
    Updater::Progress progress = [this, channel](Json event) {
      if (channel) channels_.send(*channel, std::move(event));
    };
    if (command == "download_and_install")
      return finish(updater_.download_and_install(update->offer, progress));
    if (command == "download") {
      auto package = updater_.download(update->offer, progress);
      if (!package) return finish(std::move(package).take_error());
      auto kept = std::make_shared<const DownloadedPackage>(std::move(*package));
      std::lock_guard lock(update->mu);
      update->downloaded = std::move(kept);
      return finish(ok_status());
    }
    std::shared_ptr<const DownloadedPackage> package;
    {
      std::lock_guard lock(update->mu);
      package = update->downloaded;
    }
    if (!package) return finish(make_error("the update has not been downloaded yet"));
    finish(updater_.install(update->offer, *package));
  });
  return true;
}

}  // namespace quarvel
