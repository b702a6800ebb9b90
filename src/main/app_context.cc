#include "main/app_context.h"

#include <charconv>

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

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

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

Expected<SemVer> parse_semver(std::string_view text) {
  const Error bad = make_error("not a semantic version: " + std::string(text));
  SemVer v;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
    if (v.build.empty()) return bad;
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
    if (v.pre.empty()) return bad;
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return bad;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return bad;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

std::string to_string(const SemVer& v) {
  std::string text =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) text += "-" + v.pre;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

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

  auto version = parse_semver(kVersion);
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
