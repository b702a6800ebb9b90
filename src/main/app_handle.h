// What the framework hands the synchronous commands: the application's identity and its data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/expected.h"

namespace quarvel {

inline constexpr const char* kAppIdentifier = "dev.quarvel.desktop";

class AppHandle {
 public:
  // The folders the data folder is resolved from, read from the environment once by the caller
  // (XDG_DATA_HOME and HOME), so that nothing here reads global state.
  AppHandle(std::optional<std::string> xdg_data_home, std::optional<std::string> home)
      : xdg_data_home_(std::move(xdg_data_home)), home_(std::move(home)) {}

  static AppHandle from_environment();

  // $XDG_DATA_HOME/dev.quarvel.desktop, or ~/.local/share/dev.quarvel.desktop when it is unset,
  // empty or relative. Fails when neither can be resolved.
  Expected<std::filesystem::path> app_data_dir() const;

 private:
  std::optional<std::string> xdg_data_home_;
  std::optional<std::string> home_;
};

}  // namespace quarvel
