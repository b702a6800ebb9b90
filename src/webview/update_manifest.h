// The release manifest the update feed serves, and the package it names for this platform.
//
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// `name` is accepted in place of `version` (a leading "v" is dropped); without `platforms` the
// manifest carries one `url` and `signature` for every platform. Other keys are ignored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_out.h"
#include "util/expected.h"
#include "webview/semver.h"

namespace quarvel {

struct ReleasePackage {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, ReleasePackage, std::less<>>> platforms;
  ReleasePackage package;  // used when platforms is absent
  Json raw;                // the whole document
};

// Reads a manifest. A body that is no JSON fails with the reader's text ("expected value at line 1
// column 1"); one without `url` or `signature` when it has no `platforms` fails with "the `url`
// field was not set on the updater response" (or the `signature` field's).
Expected<ReleaseManifest> parse_release_manifest(std::string_view body);

// The package for a platform target ("linux-x86_64"): the key with the installer kind
// ("linux-x86_64-bin") first, then the plain key. Fails with "the platform `{target}` was not found
// in the response `platforms` object".
Expected<ReleasePackage> package_for(const ReleaseManifest& manifest, std::string_view target,
                                     std::string_view installer_kind);

// This build's platform target: the operating system and the processor ("linux-x86_64").
std::string current_platform_target();

}  // namespace quarvel
