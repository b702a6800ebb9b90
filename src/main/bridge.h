// The page's calls, as they arrive from the view: one JSON text {"cmd": name, "args": {...}} each.
// The bridge checks the call against the capability, hands the program's own commands to the
// dispatcher and the "plugin:<service>|<command>" calls to the framework's services, and settles the
// call exactly once through its responder (from any thread; the window layer takes the answer back
// to the main thread).
#pragma once

#include <string>
#include <string_view>

#include "command/call.h"
#include "command/runtime.h"
#include "main/app_context.h"
#include "main/app_handle.h"
#include "main/desktop.h"

namespace quarvel {

// Where a message came from, as the view saw it.
struct PageOrigin {
  bool own_page = false;  // the top document is the program's own page (its scheme and host)
  std::string url;        // the top document's address
};

class Bridge {
 public:
  Bridge(const AppContext& context, const AppHandle& app, Runtime& runtime, Desktop& desktop)
      : context_(context), app_(app), runtime_(runtime), desktop_(desktop) {}

  // Runs on the main thread. Malformed messages are refused with a short text.
  void handle_message(std::string_view text, const PageOrigin& origin, CommandResponder responder);

  // A link the view was asked to follow away from the page: opened with the system's default
  // handler when the opener may open it, otherwise dropped. Returns whether it was opened.
  bool open_external_link(std::string_view url);

 private:
  void call_service(const std::string& service, const std::string& command,
                    const std::vector<ScopeSet>& scopes, CommandCall call);

  const AppContext& context_;
  const AppHandle& app_;
  Runtime& runtime_;
  Desktop& desktop_;
};

}  // namespace quarvel
