#include "main/app_context.h"

#include "main/app_handle.h"
#include "main/build_settings.h"

// The version, the update feed and the key its packages are signed with are settings of the build
// (build_settings.h). The version is the project's, from CMakeLists.txt; ui/package.json carries the
// same (a test checks that they agree).

namespace quarvel {

namespace {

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
  config.version = build_version();
  config.identifier = kAppIdentifier;
  config.dev_server_url = DevServerUrl{"http", "localhost", 1420, "/"};
  config.frontend_folder = "../dist";
  config.windows = {main_window()};
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  Json updater = Json::object();
  updater["endpoints"] = Json::array({build_update_endpoint()});
  updater["pubkey"] = build_updater_pubkey();
  config.plugin_settings["updater"] = std::move(updater);

  auto version = parse_version(build_version());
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
