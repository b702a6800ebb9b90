// The capability of the window "main": the service calls its page may make and the opener's scopes.
// Fixed when the program is built; the framework checks every call from the page against it.
#pragma once

#include "webview/capability.h"

namespace quarvel {

// The capability of the window "main" in resolved form.
ResolvedCapability resolve_main_capability();

}  // namespace quarvel
