// The updater as the page calls it: "plugin:updater|check" answers the offer of a newer release
// ({rid, currentVersion, version, date, body, rawJson}) or null, keeping the offer as a resource;
// "plugin:updater|download_and_install" {onEvent: channel, rid} downloads, verifies and installs it,
// streaming the download's progress over the channel; "download" and "install" do the two halves.
// The network and file work runs on the runtime's blocking threads; every failure rejects the call
// with the updater's own text.
#pragma once

#include <string>

#include "command/call.h"
#include "command/runtime.h"
#include "webview/channel.h"
#include "webview/resources.h"
#include "webview/updater.h"

namespace quarvel {

class UpdaterService {
 public:
  UpdaterService(Updater updater, Runtime& runtime, ResourceTable& resources, ChannelHub& channels)
      : updater_(std::move(updater)),
        runtime_(runtime),
        resources_(resources),
        channels_(channels) {}

  // Handles one updater command; false when it is not one of them.
  bool call(const std::string& command, const CommandCall& call);

 private:
  void run(const CommandResponder& responder, std::function<void()> body);

  Updater updater_;
  Runtime& runtime_;
  ResourceTable& resources_;
  ChannelHub& channels_;
};

}  // namespace quarvel
