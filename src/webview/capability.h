// A window's permission list in resolved form: which service calls ("plugin:<service>|<command>")
// its page may make, the opener's scopes, and the check that every call from the page passes first.
// The program fixes the list when it is built (main/capability.h); nothing changes it while it runs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

// The prefix of a service call's name: "plugin:<service>|<command>".
inline constexpr std::string_view kPluginPrefix = "plugin:";

// One grant of one command.
struct CommandGrant {
  std::optional<int> scope;           // key into the command scopes
  std::vector<std::string> windows;   // glob patterns for the calling window's label
  std::vector<std::string> webviews;  // glob patterns for the calling view's label
  bool local = true;                  // only the program's own pages (false: remote_url pages)
  std::string remote_url;             // glob pattern of the remote pages a remote grant admits
};

// Allow and deny entries; the opener reads objects {"url": pattern} and {"path": pattern}.
struct ScopeSet {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct ResolvedCapability {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;  // by full call name
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<int, ScopeSet> command_scopes;
  std::map<std::string, ScopeSet, std::less<>> service_scopes;
  bool app_manifest = false;  // no permission list covers the program's own commands
};

// Where a call comes from.
struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;    // the page is one of the program's own (served from its embedded assets)
  std::string_view url;  // the calling page's address
};

// The outcomes of the check.
struct ToDispatcher {};  // one of the program's own commands: hand it to the dispatcher
struct ToService {
  std::string service;
  std::string command;
  std::vector<ScopeSet> scopes;  // the scopes of the grants that applied, then the service's own
};
struct Refused {
  std::string text;
};
using CheckOutcome = std::variant<ToDispatcher, ToService, Refused>;

// Checks one named call. A name without the "plugin:" prefix from a local page goes to the
// dispatcher, and so does the framework's channel fetch to its service; everything else needs a grant
// that applies, else "Command {name} not allowed by ACL".
CheckOutcome check_call(const ResolvedCapability& capability, std::string_view name,
                        const CallSite& site);

// Whole-text, case-sensitive glob: "*" matches any run of characters, "/" included.
bool glob_match(std::string_view pattern, std::string_view text);

// The opener's scope checks: the address (or path) must match an allow entry's "url" (or "path")
// pattern, match no deny entry, and name no program. Refusals: "Not allowed to open url {url}" /
// "Not allowed to open path {path}", followed by " with {program}" when one was named.
Status check_open_url(const std::vector<ScopeSet>& scopes, std::string_view url,
                      const std::optional<std::string>& with);
Status check_open_path(const std::vector<ScopeSet>& scopes, std::string_view path,
                       const std::optional<std::string>& with);

}  // namespace quarvel
