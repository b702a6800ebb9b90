// Semantic versions as the updater compares them: "1.2.3", "1.2.3-beta.1+build.5".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/expected.h"

namespace quarvel {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;  // without their "-" and "+"
};

// Fails with "invalid semantic version `{text}`" on anything but major.minor.patch with an optional
// pre-release and build part.
Expected<Version> parse_version(std::string_view text);
std::string to_string(const Version& version);

// Precedence: numbers first, then a pre-release ranks below the release; pre-release parts compare
// numerically when both are numbers, by text otherwise, a numeric part below a textual one; the
// build part is ignored. Negative, zero or positive.
int compare_versions(const Version& a, const Version& b);

}  // namespace quarvel
