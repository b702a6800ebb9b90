// The page's calls, as they arrive from the view: one JSON text {"cmd": name, "args": {...}} each.
// The bridge checks the call against the capability, hands the program's own commands to the
// program's command handler and the "plugin:<service>|<command>" calls to the framework's services, and settles the
// call exactly once through its responder (from any thread; the window layer takes the answer back
// to the main thread).
#pragma once

#include <string>
#include <string_view>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "command/call.h"
#include "command/runtime.h"
#include "webview/capability.h"
#include "webview/channel.h"
#include "webview/desktop.h"
#include "webview/held_answers.h"
#include "webview/resources.h"
#include "webview/updater_service.h"

namespace quarvel {

// Where a message came from, as the view saw it.
struct PageOrigin {
  bool own_page = false;  // the top document is the program's own page (its scheme and host)
  std::string url;        // the top document's address
};

// The program's handler of its own commands. Returns true when the name is one of them (the handler
// then answers the call); false leaves the call unanswered, and the bridge refuses it as not found.
using CommandHandler = std::function<bool(CommandCall)>;

// The services beyond the desktop's: the updater, when the program has one, runs its work on the
// runtime's blocking threads.
struct BridgeServices {
  Runtime* runtime = nullptr;
  std::optional<UpdaterSettings> updater;
};

class Bridge {
 public:
  // capability: checked before every call; version: the answer of "plugin:app|version".
  Bridge(const ResolvedCapability& capability, std::string version, CommandHandler commands,
         Desktop& desktop, BridgeServices services = {})
      : capability_(capability),
        version_(std::move(version)),
        commands_(std::move(commands)),
        desktop_(desktop) {
    if (services.runtime && services.updater) {
      updater_ = std::make_unique<UpdaterService>(Updater(std::move(*services.updater)),
                                                  *services.runtime, resources_, channels_);
    }
  }

  // Runs on the main thread. Malformed messages are refused with a short text. A call of the
  // program's own page that says which answer it holds ("held", held_answers.h) gets its large
  // answer in parts.
  void handle_message(std::string_view text, const PageOrigin& origin, CommandResponder responder);

  // A link the view was asked to follow away from the page: opened with the system's default
  // handler when the opener may open it, otherwise dropped. Returns whether it was opened.
  bool open_external_link(std::string_view url);

 private:
  void call_service(const std::string& service, const std::string& command,
                    const std::vector<ScopeSet>& scopes, CommandCall call);

  const ResolvedCapability& capability_;
  std::string version_;
  CommandHandler commands_;
  Desktop& desktop_;
  ResourceTable resources_;
  ChannelHub channels_;
  std::unique_ptr<UpdaterService> updater_;
  // Shared with the calls' responders, which may answer after the bridge is gone.
  std::shared_ptr<webview::HeldAnswers> held_answers_ = std::make_shared<webview::HeldAnswers>();
};

}  // namespace quarvel
