// The updater: asks the update feed for its release manifest, offers a newer release, downloads
// its package, checks the package's minisign signature against the update key and installs it.
//
// On Linux the package is the program's executable itself. It is downloaded into a private folder
// (mode 0700, made afresh for each download) under a fixed name, read back once, and exactly
// those bytes are checked and installed: written to a new file beside the executable, read back and
// compared, then renamed over it. A refused package is never written beside the executable, and a
// failed or cut download leaves the executable untouched.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"
#include "webview/https.h"
#include "webview/semver.h"
#include "webview/update_manifest.h"

namespace quarvel {

// The configuration section "updater": {"endpoints": [address...], "pubkey": text}.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};
Expected<UpdaterConfig> read_updater_config(const Json& section);

struct UpdaterSettings {
  UpdaterConfig config;
  Version current_version;
  std::string target = current_platform_target();
  // The manifest's key "<target>-<kind>" is tried before "<target>".
  std::string installer_kind = "bin";
  std::filesystem::path executable;     // the file a package replaces
  std::filesystem::path download_root;  // private download folders are made in here
  HttpsOptions http;
};

// A newer release, as a check found it.
struct UpdateOffer {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  Json raw_json;
  ReleasePackage package;
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // Blocking. The offer when the feed has a newer release, nothing when it answers 204 or a release
  // that is not newer. Fails with "Could not fetch a valid release JSON from the remote" when the
  // feed answers an unsuccessful status, with the reader's text when the answer is no manifest, and
  // with the HTTP client's text when there is no answer.
  Expected<std::optional<UpdateOffer>> check() const;

  // Progress of a download: {"event": "Started", "data": {"contentLength": n or null}}, then
  // {"event": "Progress", "data": {"chunkLength": n}} per piece, then {"event": "Finished"}.
  using Progress = std::function<void(Json event)>;

  // Blocking. Downloads the offer's package and answers its bytes once its signature holds.
  Expected<std::vector<std::uint8_t>> download(const UpdateOffer& offer,
                                               const Progress& progress) const;
  // Blocking. Checks the bytes' signature once more and puts them in place of the executable.
  Status install(const UpdateOffer& offer, const std::vector<std::uint8_t>& package) const;
  Status download_and_install(const UpdateOffer& offer, const Progress& progress) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  Status verify(const UpdateOffer& offer, std::span<const std::uint8_t> package) const;

  UpdaterSettings settings_;
};

}  // namespace quarvel
