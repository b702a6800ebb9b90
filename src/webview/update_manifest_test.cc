/*
 * Pins the exact results and error texts of version comparison, manifest parsing, package lookup,
 * signature claim parsing and file naming. The tests share no state and touch neither network nor
 * disk: each feeds literal strings to a parser and compares what comes back. Tables hold the
 * cases, and each failure message prints the input, so a broken row can be told from its
 * neighbours. Error texts are compared word for word, or by their fixed opening for claims, so
 * rewording a message in the parsers means changing it here too.
 */
#include "webview/update_manifest.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(ReleaseVersions, CompareBySemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // `order` is the exact value compare_versions must return, not just its sign. Numbers compare as
  // numbers (0.10.0 is above 0.9.9, alpha.10 above alpha.2), a pre-release ranks below its
  // release, a numeric identifier below an alphabetic one, and build metadata does not count.
  const Case cases[] = {
      {"0.3.2", "0.3.2", 0},
      {"0.3.3", "0.3.2", 1},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.3.2-beta", "0.3.2", -1},
      {"0.3.3-rc.1", "0.3.2", 1},
      {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-1", "1.0.0-alpha", -1},
      {"0.3.2+build.7", "0.3.2", 0},
  };
  for (const Case& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must negate the result, so one row covers both directions; a row with
    // 0 stays 0.
    EXPECT_EQ(compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  // Exactly three numeric parts are required. A leading zero is refused in the core ("01.2.3") as
  // well as in a numeric pre-release identifier ("1.2.3-01"), and a "-" must be followed by
  // something.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "-1.2.3"}) {
    auto parsed = parse_version(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), "invalid semantic version `" + std::string(bad) + "`");
  }
}

TEST(ReleaseManifest, ReadsTheFeedsDocument) {
  auto full = parse_release_manifest(R"({
    "version": "v0.4.0", "notes": "faster graph\nnew tour", "pub_date": "2026-12-01T10:00:00Z",
    "extra": [1, 2],
    "platforms": {"linux-x86_64": {"url": "https://example.com/a", "signature": "sig-a"}}})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(to_string(full->version), "0.4.0");
  EXPECT_EQ(full->notes, "faster graph\nnew tour");
  EXPECT_EQ(full->pub_date, "2026-12-01T10:00:00Z");
  // A key the reader does not use is no error, and it stays reachable through `raw`.
  EXPECT_EQ(full->raw["extra"], Json::array({1, 2}));

  auto by_name =
      parse_release_manifest(R"({"name": "1.0.0", "url": "https://x/p", "signature": "s"})");
  ASSERT_TRUE(by_name) << by_name.error();
  EXPECT_EQ(to_string(by_name->version), "1.0.0");
  EXPECT_FALSE(by_name->notes);
  // Without `platforms` the target and the installer kind play no part: the single package is the
  // answer for whatever is asked.
  EXPECT_EQ(package_for(*by_name, "linux-x86_64", "bin")->url, "https://x/p");

  const std::pair<const char*, const char*> refused[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"<html>hello</html>", "expected value at line 1 column 1"},
      {"{\n  \"version\": \"1.0.0\",\n  oops\n}", "expected value at line 3 column 3"},
      {"{\"version\": \"1.0.0\"", "EOF while parsing a value at line 1 column 19"},
      {"[1]", "invalid type: sequence, expected struct RemoteRelease"},
      {R"({"notes": "x"})", "missing field `version`"},
      {R"({"version": "soon"})", "invalid semantic version `soon`"},
      {R"({"version": "1.0.0", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "https://x"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})",
       "missing field `signature` for `linux-x86_64`"},
  };
  for (const auto& [body, text] : refused) {
    auto manifest = parse_release_manifest(body);
    ASSERT_FALSE(manifest) << body;
    EXPECT_EQ(manifest.error(), text) << body;
  }
}

TEST(ReleaseManifest, PicksTheInstallerKindsKeyBeforeThePlainPlatformKey) {
  auto manifest = parse_release_manifest(R"({"version": "1.0.0", "platforms": {
    "linux-x86_64": {"url": "https://x/plain", "signature": "p"},
    "linux-x86_64-bin": {"url": "https://x/bin", "signature": "b"},
    "windows-x86_64-nsis": {"url": "https://x/nsis", "signature": "n"}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(package_for(*manifest, "linux-x86_64", "bin")->url, "https://x/bin");
  // No "linux-x86_64-deb" key exists, so the lookup falls back to the plain key instead of
  // failing.
  EXPECT_EQ(package_for(*manifest, "linux-x86_64", "deb")->url, "https://x/plain");
  EXPECT_EQ(package_for(*manifest, "windows-x86_64", "nsis")->url, "https://x/nsis");
  auto missing = package_for(*manifest, "linux-aarch64", "bin");
  ASSERT_FALSE(missing);
  // The message names the bare target, without the installer kind that was tried first.
  EXPECT_EQ(missing.error(),
            "the platform `linux-aarch64` was not found in the response `platforms` object");
}

TEST(ReleaseClaim, ReadsOnlyTheExactTrustedCommentFormat) {
  auto claim = parse_release_claim("timestamp:1765900000 file:quarvel-0.4.0 version:0.4.0-rc.1+b7");
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_EQ(claim->timestamp, 1765900000u);
  EXPECT_EQ(claim->file, "quarvel-0.4.0");
  EXPECT_EQ(to_string(claim->version), "0.4.0-rc.1+b7");

  // Each row departs from the format in some way: missing, extra or reordered fields, other
  // spacing, an empty or overflowing timestamp, a file name that is a path, or an incomplete
  // version.
  const char* refused[] = {
      "",
      "timestamp:1765900000\tfile:quarvel\thashed",  // minisign's own default
      "timestamp:1765900000 file:quarvel",
      "timestamp:1765900000 file:quarvel version:0.4.0 hashed",
      "file:quarvel timestamp:1765900000 version:0.4.0",
      "timestamp:1765900000  file:quarvel version:0.4.0",
      " timestamp:1765900000 file:quarvel version:0.4.0",
      "timestamp:1765900000 file:quarvel version:0.4.0 ",
      "timestamp:1765900000\tfile:quarvel\tversion:0.4.0",
      "timestamp: file:quarvel version:0.4.0",
      "timestamp:-1 file:quarvel version:0.4.0",
      "timestamp:99999999999999999999999 file:quarvel version:0.4.0",
      "timestamp:1765900000 file: version:0.4.0",
      "timestamp:1765900000 file:.. version:0.4.0",
      "timestamp:1765900000 file:bin/quarvel version:0.4.0",
      "timestamp:1765900000 file:quarvel%2e version:0.4.0",
      "timestamp:1765900000 file:quarvel version:v0.4.0",
      "timestamp:1765900000 file:quarvel version:0.4",
      "timestamp:1765900000 file:quarvel version:",
      "Timestamp:1765900000 file:quarvel version:0.4.0",
  };
  for (const char* comment : refused) {
    auto parsed = parse_release_claim(comment);
    ASSERT_FALSE(parsed) << comment;
    // rfind with position 0 can match only at the start, so this tests the prefix; the quoted
    // comment after it differs from row to row.
    EXPECT_EQ(parsed.error().rfind("the package's signature does not say which release it is: its "
                                   "trusted comment must read \"timestamp:<seconds> file:<name> "
                                   "version:<version>\", not \"",
                                   0),
              0u)
        << parsed.error();
  }
  // A long comment is shown cut short, its control characters as "?".
  auto long_one = parse_release_claim("x\ty" + std::string(500, 'z'));
  ASSERT_FALSE(long_one);
  // The input has 503 bytes, of which 120 are shown: "x?y" takes 3, which leaves 117 of the 500
  // "z".
  EXPECT_NE(long_one.error().find("not \"x?y" + std::string(117, 'z') + "\""), std::string::npos)
      << long_one.error();
}

TEST(ReleaseClaim, NamesThePackagesFileByItsAddress) {
  // The query is cut off before the last "/" is looked for; otherwise "?token=1/2" would name the
  // file "2". The host is not a path segment, so a bare host names nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com/releases/download/v0.4.0/quarvel-0.4.0", "quarvel-0.4.0"},
      {"https://example.com/r/quarvel?token=1/2", "quarvel"},
      {"https://example.com/r/quarvel#part", "quarvel"},
      {"https://example.com/r/", ""},
      {"https://example.com", ""},
      {"https://example.com/quarvel", "quarvel"},
      {"not an address", ""},
  };
  for (const auto& [url, file] : cases) EXPECT_EQ(package_file_name(url), file) << url;
}

}  // namespace
}  // namespace quarvel
