// The updater: asks the update feed for its release manifest, offers a newer release, downloads
// its package, checks the package's minisign signature against the update key and installs it.
//
// On Linux the package is the program's executable itself. It is streamed into a private folder
// (mode 0700, made afresh for each download) under a fixed name, and exactly that file's content
// is checked and installed: copied to a new file beside the executable, the copy shown by its
// digest to be what was checked, then renamed over it. A refused package is never written beside
// the executable, and a failed or cut download leaves the executable untouched.
//
// What is installed is bound to what was offered: the signature's trusted comment (signed with the
// update key) names the package's file and its version (parse_release_claim), and these must be
// the file the manifest's address names and the version the manifest offers, and that version must
// be newer than the running one. The feed's answers are bounded in size and time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"
#include "webview/https.h"
#include "webview/minisign.h"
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
  // The feed's answer: at most this large, as it travels and once unpacked, within this long.
  std::uint64_t max_manifest_bytes = std::uint64_t{1} << 20;
  long manifest_deadline_seconds = 30;
  // The package: at most this large, within this long.
  std::uint64_t max_package_bytes = std::uint64_t{128} << 20;
  long package_deadline_seconds = 600;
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

// A downloaded package whose signature held: its file in a private folder of its own, which goes
// with it (and which a later download removes, should this program stop before it could).
class DownloadedPackage {
 public:
  struct Folder;
  DownloadedPackage(std::unique_ptr<Folder> folder, FileDigest digest);
  DownloadedPackage(DownloadedPackage&&) noexcept;
  DownloadedPackage& operator=(DownloadedPackage&&) noexcept;
  ~DownloadedPackage();

  const std::filesystem::path& file() const;
  // The digest of the content whose signature was checked.
  const FileDigest& digest() const { return digest_; }

 private:
  std::unique_ptr<Folder> folder_;
  FileDigest digest_;
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // Blocking. The offer when the feed has a newer release, nothing when it answers 204 or a release
  // that is not newer. Fails with "Could not fetch a valid release JSON from the remote" when the
  // feed answers an unsuccessful status, with the reader's text when the answer is no manifest, with
  // the HTTP client's text when there is no answer, and with https.h's texts for "the update feed's
  // answer" when it is larger than max_manifest_bytes (as it travels or unpacked) or takes longer
  // than manifest_deadline_seconds. Also removes what stopped downloads left behind.
  Expected<std::optional<UpdateOffer>> check() const;

  // Progress of a download: {"event": "Started", "data": {"contentLength": n or null}}, then
  // {"event": "Progress", "data": {"chunkLength": n}} per piece, then {"event": "Finished"}.
  using Progress = std::function<void(Json event)>;

  // Blocking. Checks that the signature names the offered release, downloads the offer's package
  // and answers it once its signature holds. Fails, besides the signature's refusals, with
  // https.h's texts for "the update package" when it is larger than max_package_bytes or takes
  // longer than package_deadline_seconds; a failed download leaves no file behind.
  Expected<DownloadedPackage> download(const UpdateOffer& offer, const Progress& progress) const;
  // Blocking. Checks the package once more and puts it in place of the executable.
  Status install(const UpdateOffer& offer, const DownloadedPackage& package) const;
  Status download_and_install(const UpdateOffer& offer, const Progress& progress) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  // The signature's parts and its claim, checked against the offer and the running version.
  struct Signed {
    MinisignKey key;
    MinisignSignature signature;
  };
  Expected<Signed> claim_holds(const UpdateOffer& offer) const;

  UpdaterSettings settings_;
};

}  // namespace quarvel
