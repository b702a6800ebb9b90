/*
 * Runs the updater against a loopback HTTPS feed with minisign signatures and looks at what it
 * leaves on disk. A typical test puts a manifest and a package on the server, gets an offer from
 * check(), and passes it to download_and_install(), or to download() and then install(). Every
 * updater is built for a single call from its own settings, so only the offer, the downloaded
 * package and the files carry state from one step to the next. Setting a route again replaces its
 * answer, which lets a test change the feed between the check and the download.
 */
#include "webview/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "support/git_fixture.h"
#include "support/https_server.h"
#include "support/loopback.h"
#include "support/minisign_keys.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::HttpAnswer;

// The answer to a feed that was reached but gave an error status. A feed that could not be reached
// must give a different text, which the tests compare against this one.
constexpr const char* kNoRelease = "Could not fetch a valid release JSON from the remote";

HttpAnswer json_answer(const Json& body) {
  return HttpAnswer{200, {{"Content-Type", "application/json"}}, body.dump(), {}};
}

// Gives each test its own folder, feed, key pair and an old executable. The tests judge an install
// by comparing the executable with old_program_ or with the package's bytes.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : server_(dir_.path() / "feed"), keys_(dir_.path() / "keys") {
    fs::create_directories(executable_.parent_path());
    testing::write_file(executable_, old_program_);
    // The mode is set explicitly so that the install test can see it on the new program too,
    // although the download itself is saved as 0600.
    fs::permissions(executable_, fs::perms(0755));
  }

  // An empty list means the default feed, /latest.json. To get an updater with no endpoint at all,
  // a test has to clear config.endpoints on the result. The server's certificate is given as the
  // CA file, without which the feed is refused.
  UpdaterSettings settings(std::vector<std::string> endpoints = {}) const {
    UpdaterSettings s;
    s.config.endpoints = endpoints.empty() ? std::vector{server_.url("/latest.json")} : endpoints;
    s.config.pubkey = keys_.public_base64();
    s.current_version = *parse_version("0.3.2");
    s.installer_kind = "bin";
    s.executable = executable_;
    s.download_root = dir_.path() / "downloads";
    s.http.ca_file = server_.ca_file().string();
    s.http.low_speed_seconds = 5;
    return s;
  }
  // Replaces whatever /latest.json served before, so a test that has put its own answer there must
  // build the updater itself instead of calling this.
  Expected<std::optional<UpdateOffer>> check(const Json& manifest) {
    server_.route("/latest.json", json_answer(manifest));
    return Updater(settings()).check();
  }
  std::string target() const { return current_platform_target(); }

  // A package on the feed with its signature; the manifest that offers it.
  Json offer_package(const std::string& bytes, const std::string& signature) {
    // Serves the bytes as a side effect, not just describing them. Nothing checks here that the
    // signature belongs to the bytes, which is how the refusal tests publish a mismatch. A test
    // that wants another answer for /pkg must set the route after this call.
    server_.route("/pkg", HttpAnswer{200, {}, bytes, {}});
    return Json{
        {"version", "0.4.0"},
        {"platforms",
         {{target(), {{"url", server_.url("/pkg")}, {"signature", testing::base64(signature)}}}}}};
  }
  // Signed as the release the feed offers: the file "pkg" (the last segment of its address) in
  // version 0.4.0, unless the comment says otherwise.
  std::string sign(const std::string& bytes, const testing::MinisignKeys& keys,
                   const std::string& comment = testing::release_comment("pkg", "0.4.0"),
                   bool prehashed = true) {
    // The same file is overwritten by each call, so the signature must be taken before the next
    // one. Its name never reaches the signature's comment, which is passed in separately.
    const fs::path file = dir_.path() / "to-sign";
    testing::write_file(file, bytes);
    return keys.sign(file, prehashed, comment);
  }
  // No download folder, or one with nothing in it: no package, whole or partial, was left.
  bool no_download_left() const {
    const fs::path downloads = dir_.path() / "downloads";
    return !fs::exists(downloads) || fs::is_empty(downloads);
  }
  // Files beside the executable: only the executable itself, whatever happened.
  std::vector<std::string> beside_executable() const {
    // Lists the whole folder, so a temporary file left by an install, finished or refused, shows
    // up as an extra name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(executable_.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::TempDir dir_;
  testing::HttpsServer server_;
  testing::MinisignKeys keys_;
  const fs::path executable_ = dir_.path() / "bin" / "quarvel";
  const std::string old_program_ = "#!/bin/sh\necho 0.3.2\n";
};

// Checks how the manifest's fields reach the offer, then which versions count as newer than the
// running 0.3.2.
TEST_F(UpdaterTest, OffersOnlyANewerRelease) {
  const Json manifest = {
      {"version", "0.4.0"},
      {"notes", "new tour"},
      {"pub_date", "2026-12-01T10:00:00Z"},
      {"platforms", {{target(), {{"url", "https://127.0.0.1/p"}, {"signature", "s"}}}}}};
  auto offer = check(manifest);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  // Two layers are taken off: the first says that the check succeeded, the second that there was
  // something to offer.
  const UpdateOffer& o = **offer;
  EXPECT_EQ(o.current_version, "0.3.2");
  EXPECT_EQ(o.version, "0.4.0");
  EXPECT_EQ(o.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(o.body, "new tour");
  EXPECT_EQ(o.raw_json, manifest);
  EXPECT_EQ(o.package.url, "https://127.0.0.1/p");

  // Versions compare by semantic versioning, not as text: 0.3.2-rc.1 comes before 0.3.2 and is not
  // offered, while 0.3.3-rc.1 comes after it and is. A leading "v" is accepted.
  const std::pair<const char*, bool> versions[] = {
      {"0.3.2", false},     {"0.3.1", false}, {"0.2.9", false}, {"0.3.2-rc.1", false},
      {"0.3.3-rc.1", true}, {"v0.3.3", true}, {"1.0.0", true},
  };
  for (const auto& [version, newer] : versions) {
    auto answer = check({{"version", version}, {"url", "https://127.0.0.1/p"}, {"signature", "s"}});
    ASSERT_TRUE(answer) << version << ": " << answer.error();
    EXPECT_EQ(answer->has_value(), newer) << version;
  }
  // A release that is not newer needs no package for this platform.
  auto older = check({{"version", "0.3.0"}, {"platforms", Json::object()}});
  // The platforms object is empty, so looking for this platform's package first would have turned
  // "nothing new" into an error. The version has to be compared before the package is looked up.
  ASSERT_TRUE(older) << older.error();
  EXPECT_FALSE(older->has_value());
}

// Goes through the feed's possible answers: no release, error statuses, a body that is not JSON,
// redirects, and manifests lacking a field or this platform.
TEST_F(UpdaterTest, ReadsTheFeedsAnswers) {
  server_.route("/none", HttpAnswer{204, {}, "", {}});
  server_.route("/missing", HttpAnswer{404, {}, "not here", {}});
  // The body would pass for a much newer release, so this case shows that the status is judged
  // before the body is read.
  server_.route("/broken", HttpAnswer{500, {}, R"({"version": "9.9.9"})", {}});
  server_.route("/html",
                HttpAnswer{200, {{"Content-Type", "text/html"}}, "<html>rate limited</html>", {}});
  server_.route("/moved", HttpAnswer{302, {{"Location", server_.url("/latest.json")}}, "", {}});
  // The redirect leads from HTTPS to plain HTTP; following it would let the manifest travel
  // unprotected.
  server_.route("/to-plain-http",
                HttpAnswer{302, {{"Location", "http://127.0.0.1:1/latest.json"}}, "", {}});
  server_.route("/no-url", json_answer({{"version", "0.4.0"}, {"signature", "s"}}));
  server_.route("/no-signature", json_answer({{"version", "0.4.0"}, {"url", "https://x/p"}}));
  server_.route(
      "/other-platform",
      json_answer({{"version", "0.4.0"},
                   {"platforms", {{"plan9-mips", {{"url", "https://x"}, {"signature", "s"}}}}}}));
  server_.route("/latest.json",
                json_answer({{"version", "0.5.0"}, {"url", "https://x/p"}, {"signature", "s"}}));

  struct Case {
    const char* path;
    const char* error;  // null: succeeds
    bool offered;
  };
  // The row for /other-platform has no error text although the check fails: the text contains the
  // name of the platform the test runs on, so the loop builds it in a branch of its own.
  const Case cases[] = {
      {"/none", nullptr, false},
      {"/missing", kNoRelease, false},
      {"/broken", kNoRelease, false},
      {"/html", "expected value at line 1 column 1", false},
      {"/moved", nullptr, true},
      {"/no-url", "the `url` field was not set on the updater response", false},
      {"/no-signature", "the `signature` field was not set on the updater response", false},
      {"/other-platform", nullptr, false},
  };
  for (const Case& c : cases) {
    auto answer = Updater(settings({server_.url(c.path)})).check();
    if (c.error) {
      ASSERT_FALSE(answer) << c.path;
      EXPECT_EQ(answer.error(), c.error) << c.path;
    } else if (std::string(c.path) == "/other-platform") {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(),
                "the platform `" + target() + "` was not found in the response `platforms` object");
    } else {
      ASSERT_TRUE(answer) << c.path << ": " << answer.error();
      EXPECT_EQ(answer->has_value(), c.offered) << c.path;
      if (c.offered) {
        // Version 0.5.0 is served only by /latest.json, so finding it proves that the redirect
        // from /moved was followed.
        EXPECT_EQ((*answer)->version, "0.5.0");
      }
    }
  }

  // A redirect never leaves HTTPS, and a feed that cannot be reached fails with the client's text.
  auto plain = Updater(settings({server_.url("/to-plain-http")})).check();
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().find("http"), std::string::npos) << plain.error();
  auto unreachable =
      Updater(settings({"https://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) +
                        "/latest.json"}))
          .check();
  ASSERT_FALSE(unreachable);
  // Nothing listens on that port, so no status ever came back. The failure must carry the client's
  // own reason, not the general text for a bad answer.
  EXPECT_NE(unreachable.error(), kNoRelease);
  EXPECT_FALSE(unreachable.error().empty());
  // The feed's certificate must be trusted: without the test's certificate nothing is read.
  UpdaterSettings untrusted = settings();
  untrusted.http.ca_file.clear();
  auto refused = Updater(untrusted).check();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
  // A second endpoint is asked when the first fails; a build without a feed asks nobody.
  auto second = Updater(settings({server_.url("/missing"), server_.url("/latest.json")})).check();
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->has_value());
  UpdaterSettings no_feed = settings();
  no_feed.config.endpoints.clear();
  EXPECT_EQ(Updater(no_feed).check().error(), "Updater does not have any endpoints set.");
}

// The settings name the installer kind "bin", so the key is the platform's name with "-bin" added.
// When that key is missing, the platform's plain key is used.
TEST_F(UpdaterTest, TriesTheInstallerKindsKeyBeforeThePlainPlatformKey) {
  const Json both = {{"version", "0.4.0"},
                     {"platforms",
                      {{target(), {{"url", "https://x/plain"}, {"signature", "p"}}},
                       {target() + "-bin", {{"url", "https://x/bin"}, {"signature", "b"}}}}}};
  auto offer = check(both);
  ASSERT_TRUE(offer && offer->has_value());
  EXPECT_EQ((*offer)->package.url, "https://x/bin");
  EXPECT_EQ((*offer)->package.signature, "b");
  const Json plain_only = {
      {"version", "0.4.0"},
      {"platforms", {{target(), {{"url", "https://x/plain"}, {"signature", "p"}}}}}};
  // The manifest changed but the settings did not: the same updater settings now fall back to the
  // plain key instead of failing.
  offer = check(plain_only);
  ASSERT_TRUE(offer && offer->has_value());
  EXPECT_EQ((*offer)->package.url, "https://x/plain");
}

// The complete path of a good release: the bytes, the file mode, the progress events and the
// absence of leftovers are all checked after one install.
TEST_F(UpdaterTest, InstallsASignedPackageInPlaceOfTheExecutable) {
  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(200000, 'x');
  auto offer = check(offer_package(package, sign(package, keys_)));
  ASSERT_TRUE(offer && offer->has_value());

  std::vector<Json> events;
  std::vector<std::string> private_modes;
  Updater::Progress progress = [&](Json event) {
    // By the time Started is reported, the private folder and the package file must already exist
    // with their final modes. Looking later would miss both, since they are removed after the
    // install.
    if (event["event"] == "Started") {
      // The package is being saved in a folder of this user's alone, under its fixed name.
      for (const auto& folder : fs::directory_iterator(dir_.path() / "downloads")) {
        struct stat info {};
        ::stat(folder.path().c_str(), &info);
        // lstat does not follow a symbolic link, so a link placed under this name would show its
        // own mode and fail the comparison.
        struct stat file {};
        ::lstat((folder.path() / "package").c_str(), &file);
        // The modes are written in decimal on both sides of the comparison: 0700 is 448 and 0600
        // is 384, so the one expected entry reads "448 384".
        private_modes.push_back(std::to_string(info.st_mode & 0777) + " " +
                                std::to_string(file.st_mode & 0777));
      }
    }
    events.push_back(std::move(event));
  };
  Status installed = Updater(settings()).download_and_install(**offer, progress);
  ASSERT_TRUE(installed) << installed.error();

  EXPECT_EQ(testing::read_file(executable_), package);
  // The package was saved as 0600, so a program merely moved into place could not be run. The
  // installed file must have the old executable's 0755.
  EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(beside_executable(), std::vector<std::string>{"quarvel"});
  EXPECT_TRUE(no_download_left());  // the private folder went with the package
  EXPECT_EQ(private_modes,
            std::vector<std::string>{std::to_string(0700) + " " + std::to_string(0600)});

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  // Writing the bound as i + 1 < size leaves out the last event without subtracting from an
  // unsigned size. The events between the two ends must all be Progress.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, package.size());
}

// Each case spoils one thing about a release that would otherwise install. Whatever the reason,
// the executable must keep its old bytes and neither folder may hold a leftover.
TEST_F(UpdaterTest, NeverInstallsARefusedPackageAndLeavesTheExecutableOnAFailedDownload) {
  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(100000, 'y');
  std::string tampered = package;
  // The two script lines take 21 bytes, so index 40 lies in the filler and one 'y' becomes 'z'.
  // The length stays the same, and only the signature can show the change.
  tampered[40] = 'z';
  testing::MinisignKeys other(dir_.path() / "other-keys");
  const std::string good = sign(package, keys_);

  struct Case {
    const char* name;
    std::function<void()> serve;  // puts the package (and its signature) on the feed
    const char* error;            // the start of the failure's text
  };
  // Declared before the table because its functions assign to it by reference. They run one at a
  // time in the loop, each just before its own check.
  Json manifest;
  const Case cases[] = {
      {"tampered package", [&] { manifest = offer_package(tampered, good); },
       "the package's signature does not match: the package was changed"},
      {"another key", [&] { manifest = offer_package(package, sign(package, other)); },
       "the package was signed with another key"},
      {"signature not minisign",
       [&] {
         // A valid offer is made first and then its signature is replaced. The replacement is
         // still proper base64, so the refusal concerns the minisign format and not the encoding.
         manifest = offer_package(package, good);
         manifest["platforms"][target()]["signature"] =
             testing::base64("untrusted comment: x\nnot a signature\n");
       },
       "the package's signature is not a valid minisign signature"},
      {"package missing",
       [&] {
         manifest = offer_package(package, good);
         server_.route("/pkg", HttpAnswer{404, {}, "gone", {}});
       },
       "Download request failed with status: 404"},
      {"cut download",
       [&] {
         manifest = offer_package(package, good);
         // The server stops after 50000 of the 100021 bytes. The text of this failure comes from
         // the HTTP client, so the table leaves it empty and asks only that there is one.
         server_.route("/pkg", HttpAnswer{200, {}, package, std::size_t{50000}});
       },
       ""},
      {"feed gone",
       [&] {
         manifest = offer_package(package, good);
         manifest["platforms"][target()]["url"] =
             "https://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/pkg";
       },
       ""},
  };
  for (const Case& c : cases) {
    c.serve();
    auto offer = check(manifest);
    ASSERT_TRUE(offer && offer->has_value()) << c.name;
    std::vector<std::string> events;
    Status installed = Updater(settings()).download_and_install(**offer, [&](Json event) {
      events.push_back(event["event"]);
    });
    ASSERT_FALSE(installed) << c.name;
    // rfind from position 0 tests for a prefix. An empty expected text matches anything, which is
    // why the next line also demands that the error is not empty.
    EXPECT_EQ(installed.error().rfind(c.error, 0), 0u) << c.name << ": " << installed.error();
    EXPECT_FALSE(installed.error().empty()) << c.name;
    EXPECT_EQ(testing::read_file(executable_), old_program_) << c.name;
    EXPECT_EQ(beside_executable(), std::vector<std::string>{"quarvel"}) << c.name;
    EXPECT_TRUE(no_download_left()) << c.name;
    if (std::string(c.name) == "cut download") {
      // Finished must mean that the whole package came; a page would otherwise show a cut download
      // as complete.
      EXPECT_TRUE(std::find(events.begin(), events.end(), "Finished") == events.end());
    }
  }

  // A build whose update key is unusable downloads nothing.
  auto offer = check(offer_package(package, good));
  ASSERT_TRUE(offer && offer->has_value());
  UpdaterSettings no_key = settings();
  no_key.config.pubkey.clear();
  // Counted after the check, so the manifest's request is already included. Equality afterwards
  // means that the key was judged before any request for the package.
  const auto before = server_.requests().size();
  Status installed = Updater(no_key).download_and_install(**offer, {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the update key is not a valid minisign public key");
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_EQ(testing::read_file(executable_), old_program_);
}

// What is installed is what was offered: the signature's trusted comment names the file and the
// version, and they must be the manifest's, and newer than the running version.
TEST_F(UpdaterTest, InstallsOnlyTheReleaseItsSignatureNames) {
  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(50000, 'r');
  struct Case {
    const char* name;
    std::string comment;  // the trusted comment the package is signed with
    const char* version;  // what the manifest offers
    std::string error;    // empty: installs
    // Minisign can sign a hash of the file or the file itself. The last row turns this off to show
    // that the second form installs as well.
    bool prehashed = true;
  };
  const std::string format_error =
      "the package's signature does not say which release it is: its trusted comment must read "
      "\"timestamp:<seconds> file:<name> version:<version>\", not ";
  // The first three rows have valid signatures by the right key; they fail only because the signed
  // version differs from the offered one. That stops an old signed build from being offered as
  // 9.9.9. In the error texts a tab in the comment is shown as "?", so control characters from the
  // feed do not reach the message.
  const Case cases[] = {
      {"an older build offered as newer", testing::release_comment("pkg", "0.3.1"), "9.9.9",
       "the package's signature names version 0.3.1, but the update feed offers version 9.9.9"},
      {"the running build offered as newer", testing::release_comment("pkg", "0.3.2"), "0.4.0",
       "the package's signature names version 0.3.2, but the update feed offers version 0.4.0"},
      {"a newer build offered as another newer one", testing::release_comment("pkg", "0.5.0"),
       "0.4.0",
       "the package's signature names version 0.5.0, but the update feed offers version 0.4.0"},
      {"another file of the release", testing::release_comment("notes.txt", "0.4.0"), "0.4.0",
       "the package's signature names the file `notes.txt`, but the update feed offers `pkg`"},
      {"minisign's own comment", "timestamp:1765900000\tfile:pkg\thashed", "0.4.0",
       format_error + "\"timestamp:1765900000?file:pkg?hashed\""},
      {"a comment without the file", "timestamp:1765900000 version:0.4.0", "0.4.0",
       format_error + "\"timestamp:1765900000 version:0.4.0\""},
      {"a signed release", testing::release_comment("pkg", "0.4.0"), "0.4.0", ""},
      {"a signed release, plain form", testing::release_comment("pkg", "0.4.0"), "0.4.0", "",
       false},
  };
  for (const Case& c : cases) {
    // The rows that install replace the executable, so each case starts by putting the old program
    // back.
    testing::write_file(executable_, old_program_);
    Json manifest = offer_package(package, sign(package, keys_, c.comment, c.prehashed));
    // offer_package() writes 0.4.0; the case's own version goes over it, while the signature keeps
    // the version it was made with.
    manifest["version"] = c.version;
    auto offer = check(manifest);
    ASSERT_TRUE(offer && offer->has_value()) << c.name;
    // Taken after the check, whose own request must not count as part of the install.
    const auto asked = server_.requests().size();
    Status installed = Updater(settings()).download_and_install(**offer, {});
    if (c.error.empty()) {
      ASSERT_TRUE(installed) << c.name << ": " << installed.error();
      EXPECT_EQ(testing::read_file(executable_), package) << c.name;
    } else {
      ASSERT_FALSE(installed) << c.name;
      EXPECT_EQ(installed.error(), c.error) << c.name;
      EXPECT_EQ(testing::read_file(executable_), old_program_) << c.name;
      // Refused before the package is fetched.
      EXPECT_EQ(server_.requests().size(), asked) << c.name;
    }
    EXPECT_EQ(beside_executable(), std::vector<std::string>{"quarvel"}) << c.name;
    EXPECT_TRUE(no_download_left()) << c.name;
  }

  // The comment is believed only when the key signed it: a changed comment fails the global
  // signature before anything is fetched.
  std::string signature = sign(package, keys_, testing::release_comment("pkg", "0.3.1"));
  const std::string old_line = "trusted comment: " + testing::release_comment("pkg", "0.3.1");
  // Only the comment's text is swapped. The global signature, which covers the comment, is still
  // the one made for 0.3.1 and no longer fits. Without this check, the line could be edited to
  // name any version.
  signature.replace(signature.find(old_line), old_line.size(),
                    "trusted comment: " + testing::release_comment("pkg", "0.4.0"));
  auto offer = check(offer_package(package, signature));
  ASSERT_TRUE(offer && offer->has_value());
  Status forged = Updater(settings()).download_and_install(**offer, {});
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error(), "the package's signature does not match its trusted comment");

  // A release that is not newer than the running one never installs, whatever reached install:
  // an offer made by hand, and a package downloaded before (a build of the same version).
  const std::string same = "#!/bin/sh\necho 0.3.2 again\n";
  auto current =
      check(offer_package(same, sign(same, keys_, testing::release_comment("pkg", "0.4.0"))));
  ASSERT_TRUE(current && current->has_value());
  // Running 0.3.2, this updater may download 0.4.0. The package is kept in a variable so that an
  // updater with other settings can be asked to install it.
  auto downloaded = Updater(settings()).download(**current, {});
  ASSERT_TRUE(downloaded) << downloaded.error();
  // Stands for a program that was brought to 0.4.0 after the download. Install must compare
  // versions again itself, because the earlier check was made against 0.3.2. An equal version is
  // refused like an older one.
  UpdaterSettings newer_running = settings();
  newer_running.current_version = *parse_version("0.4.0");
  Status again = Updater(newer_running).install(**current, *downloaded);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            "the package's signature names version 0.4.0, which is not newer than the running "
            "version 0.4.0");
  EXPECT_EQ(testing::read_file(executable_), package);  // the last case's install, unchanged
}

// Runs f and answers how long it took, in seconds.
template <class F>
double timed(F&& f) {
  // The steady clock never goes backwards or jumps when the system time is set, so the measured
  // time cannot be falsified by that.
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Packs the bytes with the gzip program, going through a file in dir that each call overwrites.
// The exit code is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::string gzip(const std::string& bytes, const fs::path& dir) {
  const fs::path file = dir / "to-gzip";
  testing::write_file(file, bytes);
  const testing::CommandOutput packed = testing::run_command({"gzip", "-9", "-c", file.string()});
  EXPECT_EQ(packed.exit_code, 0) << packed.err;
  return packed.out;
}

// The feed cannot make the updater read without end: the manifest is capped as it travels and
// once unpacked, the package is capped and streamed to its file, and every refusal says why.
TEST_F(UpdaterTest, BoundsWhatTheFeedSends) {
  UpdaterSettings s = settings();
  // The package's cap is lowered so that a small test package can exceed it. The manifest's cap is
  // left as it comes; the tests expect it to be 1 MiB.
  s.max_package_bytes = 256 * 1024;
  const std::string cap = "1 MiB";

  // 64 MiB of one character pack into well under 1 MiB, so the cap on the bytes sent lets them
  // through and only the cap on the unpacked text can refuse them.
  const std::string bomb = gzip(std::string(std::size_t{64} << 20, '{'), dir_.path());
  // 2 MiB of letters from a fixed seed, the same in every run. The unsigned multiplication wraps
  // by definition, and the top eight bits are used because the low bits of such a generator repeat
  // quickly.
  const std::string noise = [] {
    std::string text;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < (std::size_t{2} << 20); ++i) {
      x = x * 1664525 + 1013904223;
      text += static_cast<char>('a' + (x >> 24) % 26);
    }
    return text;
  }();
  // A real manifest with long notes, compressed, just under the cap once unpacked.
  const Json big_notes = {{"version", "0.4.0"},
                          {"notes", std::string(900 * 1024, 'n')},
                          {"url", "https://127.0.0.1/pkg"},
                          {"signature", "s"}};
  // The notes alone are 900 * 1024 = 921600 bytes and the cap is 1048576, so the manifest fits
  // with some room left.
  const std::string under_cap = gzip(big_notes.dump(), dir_.path());
  const std::vector<std::pair<std::string, std::string>> gzipped = {
      {"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
  server_.route("/bomb", HttpAnswer{200, gzipped, bomb, {}});
  // The last flag keeps the server from announcing the length, so the updater has to count the
  // bytes as they come instead of refusing on a header.
  server_.route("/bomb-unannounced", HttpAnswer{200, gzipped, bomb, {}, {}, true});
  server_.route("/huge", HttpAnswer{200, {}, noise, {}});
  server_.route("/huge-unannounced", HttpAnswer{200, {}, noise, {}, {}, true});
  server_.route("/under-cap", HttpAnswer{200, gzipped, under_cap, {}});

  struct Case {
    const char* path;
    std::string error;  // empty: the manifest is read
    // These sizes serve only the printed figures; no check depends on them.
    std::size_t wire, unpacked;
  };
  const Case checks[] = {
      {"/bomb", "the update feed's answer unpacks to more than " + cap, bomb.size(), 64u << 20},
      {"/bomb-unannounced", "the update feed's answer unpacks to more than " + cap, bomb.size(),
       64u << 20},
      {"/huge", "the update feed's answer is larger than " + cap, noise.size(), noise.size()},
      {"/huge-unannounced", "the update feed's answer is larger than " + cap, noise.size(),
       noise.size()},
      {"/under-cap", "", under_cap.size(), big_notes.dump().size()},
  };
  for (const Case& c : checks) {
    UpdaterSettings one = s;
    one.config.endpoints = {server_.url(c.path)};
    auto answer = Updater(one).check();
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << c.path << ": " << answer.error();
      ASSERT_TRUE(answer->has_value()) << c.path;
      // The full length of the notes shows that a manifest near the cap is read whole, not cut at
      // some smaller limit.
      EXPECT_EQ((*answer)->body->size(), 900u * 1024) << c.path;
    } else {
      ASSERT_FALSE(answer) << c.path;
      EXPECT_EQ(answer.error(), c.error) << c.path;
    }
    std::printf("[  figures ] manifest %-18s %9zu bytes sent, %9zu unpacked, cap %s: %s\n", c.path,
                c.wire, c.unpacked, cap.c_str(), c.error.empty() ? "read" : c.error.c_str());
  }

  // The package: over the cap, announced or not, it is refused and leaves nothing behind.
  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(300 * 1024, 'p');
  const std::string signature = sign(package, keys_);
  for (const bool announced : {true, false}) {
    const Json manifest = offer_package(package, signature);
    // offer_package() has just put the package on the feed with its length announced; this
    // replaces the answer so that both ways of sending are tried.
    server_.route("/pkg", HttpAnswer{200, {}, package, {}, {}, !announced});
    auto offer = check(manifest);
    ASSERT_TRUE(offer && offer->has_value());
    std::uint64_t received = 0;
    Status installed = Updater(s).download_and_install(**offer, [&](Json event) {
      if (event["event"] == "Progress")
        received += event["data"]["chunkLength"].get<std::uint64_t>();
    });
    ASSERT_FALSE(installed) << announced;
    EXPECT_EQ(installed.error(), "the update package is larger than 256 KiB");
    // The package has 21 + 307200 = 307221 bytes and the cap is 262144. Without an announced
    // length some pieces may arrive first, but those reported must never add up to more than the
    // cap.
    EXPECT_LE(received, s.max_package_bytes);
    if (announced) {
      EXPECT_EQ(received, 0u);  // refused on its announced length
    }
    EXPECT_EQ(testing::read_file(executable_), old_program_);
    EXPECT_TRUE(no_download_left());
    std::printf("[  figures ] package of %zu bytes (%s), cap 256 KiB: %llu bytes saved, refused\n",
                package.size(), announced ? "length announced" : "length not announced",
                static_cast<unsigned long long>(received));
  }
  // Within the cap it installs, streamed to its file a piece at a time.
  s.max_package_bytes = 512 * 1024;
  server_.route("/pkg", HttpAnswer{200, {}, package, {}});
  auto offer = check(offer_package(package, signature));
  ASSERT_TRUE(offer && offer->has_value());
  std::size_t pieces = 0;
  Status installed = Updater(s).download_and_install(
      **offer, [&](Json event) { pieces += event["event"] == "Progress"; });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(testing::read_file(executable_), package);
  // More than one Progress event shows that the package came in pieces instead of being gathered
  // into one block first.
  EXPECT_GT(pieces, 1u);
}

// Nothing thrown while a download is received escapes the HTTP client: it ends the download with
// a text, and the program goes on.
TEST_F(UpdaterTest, ADownloadWhoseSinkFailsEndsWithAText) {
  server_.route("/pkg", HttpAnswer{200, {}, std::string(200000, 'b'), {}});
  // This test calls the HTTP client directly, below the updater, so it sets the limits by hand.
  // The subject is the phrase with which the client begins its error texts.
  HttpsLimits limits;
  limits.subject = "the update package";
  limits.deadline_seconds = 10;
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* error;
  };
  // The first case throws a standard exception, whose text is added to the message. The second
  // throws a plain number, which has no text and would slip past a handler for std::exception
  // alone.
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); },
       "the update package could not be received: std::bad_alloc"},
      {"any other failure", [] { throw 42; }, "the update package could not be received"},
  };
  for (const Case& c : cases) {
    DownloadSink sink;
    // The failure is thrown from inside the client's receive callback at the first piece. The
    // return after it is never reached; it only satisfies the declared type.
    sink.piece = [&](std::span<const std::uint8_t>) -> Status {
      c.fail();
      return ok_status();
    };
    Status got = https_download(server_.url("/pkg"), settings().http, limits, sink);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
}

// A feed that trickles holds nobody for long: each request has a deadline and a lowest speed,
// and a download that stopped leaves no partial package.
TEST_F(UpdaterTest, GivesUpOnAFeedThatTrickles) {
  using namespace std::chrono_literals;
  // The limits are cut to a second or two so that the test is short. The lowest speed and the
  // deadline are separate rules, and each case is built to break one of them.
  UpdaterSettings s = settings();
  s.http.low_speed_bytes = 20;
  s.http.low_speed_seconds = 1;
  s.manifest_deadline_seconds = 2;
  s.package_deadline_seconds = 2;

  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(4000, 't');
  const Json manifest = offer_package(package, sign(package, keys_));
  const std::string manifest_text = manifest.dump();
  // One byte a second: under any lowest speed. Fifty bytes a second: over it, but the whole
  // answer would take more than a minute.
  server_.route("/slow.json", HttpAnswer{200, {}, manifest_text, {}, 1000ms});
  // One byte every 20 ms is 50 a second, above the lowest speed of 20. The speed rule never
  // applies, so only the deadline can end this answer.
  server_.route("/steady.json", HttpAnswer{200, {}, manifest_text, {}, 20ms});
  const std::string too_slow = " came too slowly: less than 20 bytes a second for 1 seconds";
  const std::string too_long = " did not arrive within 2 seconds";

  struct Case {
    const char* name;
    const char* feed;                   // the manifest's path
    // Only null or not null matters: the words "slow" and "steady" are never read, and the pace
    // comes from the trickle field.
    const char* package;                // the package's answer: null for the whole package at once
    std::chrono::milliseconds trickle;  // the pace of what trickles
    std::string error;
  };
  const Case cases[] = {
      {"manifest at one byte a second", "/slow.json", nullptr, 1000ms,
       "the update feed's answer" + too_slow},
      {"manifest at fifty bytes a second", "/steady.json", nullptr, 20ms,
       "the update feed's answer" + too_long},
      {"package at one byte a second", "/latest.json", "slow", 1000ms,
       "the update package" + too_slow},
      {"package at fifty bytes a second", "/latest.json", "steady", 20ms,
       "the update package" + too_long},
  };
  server_.route("/latest.json", json_answer(manifest));
  for (const Case& c : cases) {
    UpdaterSettings one = s;
    one.config.endpoints = {server_.url(c.feed)};
    std::string error;
    // A failed ASSERT inside this function leaves only the function, so the checks after it still
    // run and then report an empty error text.
    const double seconds = timed([&] {
      if (!c.package) {
        auto answer = Updater(one).check();
        ASSERT_FALSE(answer) << c.name;
        error = answer.error();
        return;
      }
      server_.route("/pkg", HttpAnswer{200, {}, package, {}});
      auto offer = Updater(one).check();
      ASSERT_TRUE(offer && offer->has_value()) << c.name;
      // The slow answer is set after the check, so the manifest has come at full speed and the
      // time measured is that of the package.
      server_.route("/pkg", HttpAnswer{200, {}, package, {}, c.trickle});
      Status installed = Updater(one).download_and_install(**offer, {});
      ASSERT_FALSE(installed) << c.name;
      error = installed.error();
    });
    EXPECT_EQ(error, c.error) << c.name;
    // The limits are 1 and 2 seconds; the bound of 6 leaves room for a loaded machine while still
    // ruling out a wait for the whole answer.
    EXPECT_LT(seconds, 6.0) << c.name;
    EXPECT_EQ(testing::read_file(executable_), old_program_) << c.name;
    EXPECT_TRUE(no_download_left()) << c.name;
    // Prints how long the whole answer would have taken, its bytes times the pace: the package's
    // 4021 bytes at 20 ms each come to about 80 seconds.
    std::printf("[  figures ] %-34s gave up after %.1f s (whole answer would take %.0f s): %s\n",
                c.name, seconds,
                static_cast<double>(c.package ? package.size() : manifest_text.size()) *
                    std::chrono::duration<double>(c.trickle).count(),
                error.c_str());
  }
}

// What a stopped download left (this program ended while it ran) goes at the next check or
// download; a download that another instance is running keeps its folder.
TEST_F(UpdaterTest, RemovesPartialPackagesLeftByStoppedDownloads) {
  const fs::path downloads = dir_.path() / "downloads";
  // Both folders carry the updater's "update-" prefix and hold a package. What tells them apart is
  // the lock taken below, while "notes" lacks the prefix and must be left alone.
  const fs::path stale = downloads / "update-Ab12Cd";
  const fs::path running = downloads / "update-Ef34Gh";
  const fs::path other = downloads / "notes";
  for (const fs::path& folder : {stale, running}) {
    fs::create_directories(folder);
    testing::write_file(folder / "package", std::string(70000, 'h'));
  }
  testing::write_file(other, "not a download");
  const int held = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock belongs to the opened descriptor, not to the process. The updater opens the folder
  // anew and is shut out even from within this program, so the test can stand for another running
  // instance.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  // The feed has no release to offer, which shows that the cleaning up does not depend on finding
  // an update.
  server_.route("/latest.json", HttpAnswer{204, {}, "", {}});
  auto answer = Updater(settings()).check();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running / "package"));
  EXPECT_TRUE(fs::exists(other));
  ::close(held);

  // Once that download has ended (its lock went with it), a download removes its remains too.
  const std::string package = "#!/bin/sh\necho 0.4.0\n";
  auto offer = check(offer_package(package, sign(package, keys_)));
  ASSERT_TRUE(offer && offer->has_value());
  // The downloaded package is kept in a variable on purpose: its folder has to be there still when
  // the directory is listed below.
  auto downloaded = Updater(settings()).download(**offer, {});
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_FALSE(fs::exists(running));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(downloads))
    left.push_back(entry.path().filename().string());
  // The order of a directory listing is not defined. Sorted, "notes" comes before any name that
  // starts with "update-", which the two index checks rely on.
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], "notes");
  EXPECT_EQ(left[1].rfind("update-", 0), 0u);  // the package just downloaded, kept until it goes
  EXPECT_EQ(downloaded->file().parent_path().filename(), left[1]);
  std::printf(
      "[  figures ] stale download folders removed: 2 of 3 (one held by a running download "
      "until it ended)\n");
}

TEST(UpdaterConfig, ReadsTheConfigurationSection) {
  // The key is taken as it stands, even one as short as this. Whether it is usable shows only
  // later, when a package is to be downloaded.
  auto config = read_updater_config(
      Json{{"endpoints", {"https://example.com/releases/latest/download/latest.json"}},
           {"pubkey", "RWQ"}});
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->endpoints,
            std::vector<std::string>{"https://example.com/releases/latest/download/latest.json"});
  EXPECT_EQ(config->pubkey, "RWQ");
  // A build without a feed address has no endpoint.
  EXPECT_TRUE(read_updater_config(Json{{"endpoints", {""}}, {"pubkey", ""}})->endpoints.empty());
  EXPECT_EQ(read_updater_config(Json(nullptr)).error(),
            "invalid type: null, expected struct Config");
  // An empty list of endpoints is accepted, so the error is about the key. A missing key is an
  // error here, while an empty one, as above, is not.
  EXPECT_EQ(read_updater_config(Json{{"endpoints", Json::array()}}).error(),
            "missing field `pubkey`");
}

}  // namespace
}  // namespace quarvel
