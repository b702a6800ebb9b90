/*
 * Expands a constant table of services and commands into the map that calls from the page are
 * checked against, keyed by the full command name. Every entry gets one grant, for the local page
 * in the window "main". The opener is the only service with scopes: one set belongs to its
 * open_path command and is found through a number in the grant, the other belongs to the service
 * and is found through its name.
 */
#include "main/capability.h"

#include <initializer_list>

namespace quarvel {

namespace {

// Links the grant of open_path to its entry in command_scopes. Both uses below must carry the same
// number, or the grant would refer to a scope that has no entry.
constexpr int kOpenPathScope = 1;

// Holds views and lists over constant data that lives as long as the table, so nothing is copied
// until the full names are built.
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
    // "confirm" is what the dialog's page script calls for the page's window.confirm; the dialog's
    // default set holds its "allow-confirm".
    {"dialog", {"confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Without a scope the grant carries no limits of its own; the service's scopes, if it has some,
// are kept separately.
CommandGrant main_window_grant(std::optional<int> scope = std::nullopt) {
  CommandGrant grant;
  grant.scope = scope;
  grant.windows = {"main"};
  grant.local = true;
  return grant;
}

}  // namespace

ResolvedCapability resolve_main_capability() {
  ResolvedCapability capability;
  for (const ServiceCommands& service : kGranted) {
    for (std::string_view command : service.commands) {
      // Service "app" with command "version" gives "plugin:app|version", the same text the page
      // sends as the command.
      std::string name =
          std::string(kPluginPrefix) + std::string(service.service) + "|" + std::string(command);
      // Assigning replaces the whole list, so a command listed twice would still end up with one
      // grant.
      capability.allowed[std::move(name)] = {main_window_grant()};
    }
  }
  capability.allowed["plugin:opener|open_path"] = {main_window_grant(kOpenPathScope)};
  // This pattern matches relative and absolute paths alike, so the scope does not narrow which
  // path may be opened. It names no program, and a request to open a path with a particular one is
  // refused.
  capability.command_scopes[kOpenPathScope].allow = {Json{{"path", "**"}}};
  ScopeSet& opener = capability.service_scopes["opener"];
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    opener.allow.push_back(Json{{"url", pattern}});
  }
  return capability;
}

}  // namespace quarvel
