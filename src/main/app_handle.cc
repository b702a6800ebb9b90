/*
 * Resolves the application's data folder from two environment values held since construction, so a
 * later change of the environment does not move it.
 */
#include "main/app_handle.h"

#include <cstdlib>

namespace quarvel {

AppHandle AppHandle::from_environment() {
  auto read = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read once at start-up
    if (!v) return std::nullopt;
    return std::string(v);
  };
  return AppHandle(read("XDG_DATA_HOME"), read("HOME"));
}

Expected<std::filesystem::path> AppHandle::app_data_dir() const {
  // A relative value is skipped, not reported: XDG_DATA_HOME "data" with HOME "/home/u" gives
  // /home/u/.local/share/dev.quarvel.desktop.
  if (xdg_data_home_ && !xdg_data_home_->empty() &&
      std::filesystem::path(*xdg_data_home_).is_absolute()) {
    return std::filesystem::path(*xdg_data_home_) / kAppIdentifier;
  }
  if (home_ && !home_->empty()) {
    return std::filesystem::path(*home_) / ".local" / "share" / kAppIdentifier;
  }
  return make_error("could not find the application's data folder: HOME is not set");
}

}  // namespace quarvel
