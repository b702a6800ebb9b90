// The command dispatcher: matches a call's name against the command table and hands it on.
#pragma once

#include "command/call.h"
#include "command/runtime.h"
#include "main/app_handle.h"

namespace quarvel {

// Runs on the thread that delivers the page's calls. Returns true when the name is a command: the
// call has been started on the runtime (or, for the tour-marker commands, answered already). Returns
// false for any other name, leaving the call unanswered: the caller then rejects it with
// "Command {name} not found".
bool invoke_handler(CommandCall call, const AppHandle& app, Runtime& rt);

}  // namespace quarvel
