#include "main/capability.h"

#include <initializer_list>

namespace quarvel {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr int kOpenPathScope = 1;

struct ServiceCommands {
  std::string_view service;
  std::initializer_list<std::string_view> commands;
};

// The commands granted by the default sets of the core services and of the four plugins, plus the
// opener's open_path (added below with its scope).
const ServiceCommands kGranted[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
      "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

CommandGrant main_window_grant(std::optional<int> scope = std::nullopt) {
  CommandGrant grant;
  grant.scope = scope;
  grant.windows = {"main"};
  grant.local = true;
  return grant;
}

bool grant_applies(const CommandGrant& grant, const CallSite& site) {
  const bool context_ok = grant.local ? site.local : (!site.local && glob_match(grant.remote_url, site.url));
  if (!context_ok) return false;
  for (const auto& pattern : grant.windows) {
    if (glob_match(pattern, site.window_label)) return true;
  }
  for (const auto& pattern : grant.webviews) {
    if (glob_match(pattern, site.webview_label)) return true;
  }
  return false;
}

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

ResolvedCapability resolve_main_capability() {
  ResolvedCapability capability;
  for (const ServiceCommands& service : kGranted) {
    for (std::string_view command : service.commands) {
      std::string name = std::string(kPluginPrefix) + std::string(service.service) + "|" +
                         std::string(command);
      capability.allowed[std::move(name)] = {main_window_grant()};
    }
  }
  capability.allowed["plugin:opener|open_path"] = {main_window_grant(kOpenPathScope)};
  capability.command_scopes[kOpenPathScope].allow = {Json{{"path", "**"}}};
  ScopeSet& opener = capability.service_scopes["opener"];
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    opener.allow.push_back(Json{{"url", pattern}});
  }
  return capability;
}

CheckOutcome check_call(const ResolvedCapability& capability, std::string_view name,
                        const CallSite& site) {
  const bool service_call = name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
  if (!service_call && site.local && !capability.app_manifest) return ToDispatcher{};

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
  call.service = std::string(rest.substr(0, bar));
  call.command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
  for (const CommandGrant* grant : applying) {
    if (!grant->scope) continue;
    if (auto scope = capability.command_scopes.find(*grant->scope);
        scope != capability.command_scopes.end()) {
      call.scopes.push_back(scope->second);
    }
  }
  if (auto own = capability.service_scopes.find(call.service); own != capability.service_scopes.end()) {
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
  if (with || !scopes_admit(scopes, "url", url)) return open_refusal("url", url, with);
  return ok_status();
}

Status check_open_path(const std::vector<ScopeSet>& scopes, std::string_view path,
                       const std::optional<std::string>& with) {
  if (with || !scopes_admit(scopes, "path", path)) return open_refusal("path", path, with);
  return ok_status();
}

}  // namespace quarvel
