/*
 * Decides whether a page's call may go ahead and where it goes, and later whether the opener's
 * scopes admit an address or a path. check_call looks the name up, narrows its grants to those
 * that fit the call site and, for a service call, gathers the scopes these grants point to.
 * check_open_url and check_open_path weigh a target against such a list. Both stages compare
 * through glob_match, and in both a matching deny beats an allow.
 */
#include "webview/capability.h"

#include "webview/channel.h"

namespace quarvel {

namespace {

// The page's side must fit first, then one window or webview pattern is enough. A grant with both
// lists empty applies nowhere.
bool grant_applies(const CommandGrant& grant, const CallSite& site) {
  const bool context_ok =
      grant.local ? site.local : (!site.local && glob_match(grant.remote_url, site.url));
  if (!context_ok) return false;
  for (const auto& pattern : grant.windows) {
    if (glob_match(pattern, site.window_label)) return true;
  }
  for (const auto& pattern : grant.webviews) {
    if (glob_match(pattern, site.webview_label)) return true;
  }
  return false;
}

// The pointer leads into entry and is good only as long as entry is. An entry of another shape
// gives null, so it neither allows nor denies.
const std::string* pattern_of(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

bool scopes_admit(const std::vector<ScopeSet>& scopes, const char* key, std::string_view value) {
  bool allowed = false;
  for (const ScopeSet& set : scopes) {
    for (const Json& entry : set.deny) {
      const std::string* pattern = pattern_of(entry, key);
      // A deny ends the search at once, while an allow below only sets the flag, since a later set
      // may still deny the same value.
      if (pattern && glob_match(*pattern, value)) return false;
    }
    for (const Json& entry : set.allow) {
      const std::string* pattern = pattern_of(entry, key);
      if (pattern && glob_match(*pattern, value)) allowed = true;
    }
  }
  return allowed;
}

Status open_refusal(std::string_view what, std::string_view target,
                    const std::optional<std::string>& with) {
  std::string text = "Not allowed to open " + std::string(what) + " " + std::string(target);
  if (with) text += " with " + *with;
  return make_error(std::move(text));
}

}  // namespace

CheckOutcome check_call(const ResolvedCapability& capability, std::string_view name,
                        const CallSite& site) {
  const bool service_call = name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
  if (!service_call && site.local && !capability.app_manifest) return ToDispatcher{};
  // The framework's own fetch of a channel's messages needs no grant; it is still answered only to
  // the program's own pages.
  if (name == kChannelFetch && site.local) return ToService{"__channel__", "fetch", {}};

  const Refused not_allowed{"Command " + std::string(name) + " not allowed by ACL"};
  if (auto denied = capability.denied.find(name); denied != capability.denied.end()) {
    for (const CommandGrant& grant : denied->second) {
      if (grant_applies(grant, site)) return not_allowed;
    }
  }
  auto allowed = capability.allowed.find(name);
  if (allowed == capability.allowed.end()) return not_allowed;
  std::vector<const CommandGrant*> applying;
  for (const CommandGrant& grant : allowed->second) {
    if (grant_applies(grant, site)) applying.push_back(&grant);
  }
  if (applying.empty()) return not_allowed;
  if (!service_call) return ToDispatcher{};

  const std::string_view rest = name.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  ToService call;
  // "plugin:app|version" leaves "app|version" with the bar at 3: service "app", command "version".
  // Without a bar the whole rest is the service and the command is empty.
  call.service = std::string(rest.substr(0, bar));
  call.command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
  for (const CommandGrant* grant : applying) {
    if (!grant->scope) continue;
    if (auto scope = capability.command_scopes.find(*grant->scope);
        scope != capability.command_scopes.end()) {
      call.scopes.push_back(scope->second);
    }
  }
  if (auto own = capability.service_scopes.find(call.service);
      own != capability.service_scopes.end()) {
    call.scopes.push_back(own->second);
  }
  return call;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard matching with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching resumes behind it. With "a*c" and
      // "abcc" the star first takes "b", the pattern then ends one character early, so the star
      // takes "bc" and the last "c" matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Status check_open_url(const std::vector<ScopeSet>& scopes, std::string_view url,
                      const std::optional<std::string>& with) {
  // A named program refuses the call before the scopes are looked at.
  if (with || !scopes_admit(scopes, "url", url)) return open_refusal("url", url, with);
  return ok_status();
}

Status check_open_path(const std::vector<ScopeSet>& scopes, std::string_view path,
                       const std::optional<std::string>& with) {
  if (with || !scopes_admit(scopes, "path", path)) return open_refusal("path", path, with);
  return ok_status();
}

}  // namespace quarvel
