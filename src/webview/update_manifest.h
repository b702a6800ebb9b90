// The release manifest the update feed serves, and the package it names for this platform.
//
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// `name` is accepted in place of `version` (a leading "v" is dropped); without `platforms` the
// manifest carries one `url` and `signature` for every platform. Other keys are ignored.
#pragma once

#include <cstdint>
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

// What an update package's signature says it is: its trusted comment, which the update key signs,
// reads exactly
//
//   timestamp:<seconds since 1970> file:<the package's file name> version:<its version>
//
// the three fields in this order, one space between them and nothing else; the file name is made
// of letters, digits, ".", "_", "+" and "-" (not "." or ".."), the version is a semantic version
// without a leading "v". Sign with: minisign -S -m FILE -t "timestamp:$(date +%s) file:FILE
// version:X.Y.Z".
struct ReleaseClaim {
  std::uint64_t timestamp = 0;
  std::string file;
  Version version;
};

// Fails with "the package's signature does not say which release it is: its trusted comment must
// read "timestamp:<seconds> file:<name> version:<version>", not "{comment}"" (the comment's
// first 120 bytes, control characters shown as "?").
Expected<ReleaseClaim> parse_release_claim(std::string_view trusted_comment);

// The file name a package's address ends in: the last segment of its path, without a query or a
// fragment ("https://host/r/quarvel-0.4.0?x=1" names "quarvel-0.4.0"); empty when the path ends in
// "/" or has no segment.
std::string package_file_name(std::string_view url);

// This build's platform target: the operating system and the processor ("linux-x86_64").
std::string current_platform_target();

}  // namespace quarvel
