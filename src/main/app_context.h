// The static application context: the configuration with its one window, the package information,
// the default window icon, the capability and the embedded page. Built once at start-up, read-only
// afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/json_out.h"
#include "main/capability.h"
#include "util/expected.h"
#include "webview/assets.h"
#include "webview/semver.h"

namespace quarvel {

struct WindowDefinition {
  std::string label;
  std::string url;  // a path within the embedded assets
  std::string title;
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
  std::optional<double> x, y;                   // unset: the system places the window
  std::optional<double> max_width, max_height;  // unset: no maximum
};

struct DevServerUrl {
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  DevServerUrl dev_server_url;
  std::string frontend_folder;
  std::vector<WindowDefinition> windows;
  std::vector<std::string> bundle_icons;
  Json plugin_settings = Json::object();  // by plugin name: only "updater"
};

struct PackageInfo {
  std::string name;
  Version version;  // the program's own, as the updater compares it
  std::string authors;
  std::string description;
  std::string code_name;
};

struct AppIcon {
  std::span<const std::uint8_t> rgba;  // 4 bytes a pixel, rows from top to bottom
  unsigned width = 0, height = 0;
};

// The logo as the default window icon (16 x 16).
extern const AppIcon DEFAULT_WINDOW_ICON;

struct AppContext {
  AppConfig config;
  PackageInfo package_info;
  AppIcon default_window_icon;
  ResolvedCapability capability;
  const AssetTable* assets = nullptr;  // constant data of the program, used in place
};

// Assembles the context from the program's constants and the asset table. Reads nothing else. Fails
// when the build's version is not a semantic version (parse_version's text).
Expected<AppContext> build_app_context(const AssetTable& assets);

}  // namespace quarvel
