#include "main/app_context.h"

#include "main/app_handle.h"

// The update feed and the key its packages are signed with are settings of the build.
#ifndef QUARVEL_UPDATE_ENDPOINT
#define QUARVEL_UPDATE_ENDPOINT ""
#endif
#ifndef QUARVEL_UPDATER_PUBKEY
#define QUARVEL_UPDATER_PUBKEY ""
#endif
// The version is the project's, from CMakeLists.txt; ui/package.json carries the same (a test
// checks that they agree).
#ifndef QUARVEL_VERSION
#error "QUARVEL_VERSION is set by the build"
#endif

namespace quarvel {

namespace {

constexpr const char* kVersion = QUARVEL_VERSION;

WindowDefinition main_window() {
  WindowDefinition w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Quarvel";
  w.width = 1200.0;
  w.height = 800.0;
  w.min_width = 900.0;
  w.min_height = 600.0;
  return w;
}

}  // namespace

Expected<AppContext> build_app_context(const AssetTable& assets) {
  AppContext ctx;
  AppConfig& config = ctx.config;
  config.product_name = "quarvel";
  config.version = kVersion;
  config.identifier = kAppIdentifier;
  config.dev_server_url = DevServerUrl{"http", "localhost", 1420, "/"};
  config.frontend_folder = "../dist";
  config.windows = {main_window()};
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  Json updater = Json::object();
  updater["endpoints"] = Json::array({QUARVEL_UPDATE_ENDPOINT});
  updater["pubkey"] = QUARVEL_UPDATER_PUBKEY;
  config.plugin_settings["updater"] = std::move(updater);

  auto version = parse_version(kVersion);
  if (!version) return std::move(version).take_error();
  ctx.package_info =
      PackageInfo{"quarvel", *version, "",
                  "A desktop git client that shows and explains what it does.", "quarvel"};
  ctx.default_window_icon = DEFAULT_WINDOW_ICON;
  ctx.capability = resolve_main_capability();
  ctx.assets = &assets;
  return ctx;
}

}  // namespace quarvel
