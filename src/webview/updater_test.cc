#include "webview/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "support/git_fixture.h"
#include "support/https_server.h"
#include "support/loopback.h"
#include "support/minisign_keys.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::HttpAnswer;

constexpr const char* kNoRelease = "Could not fetch a valid release JSON from the remote";

HttpAnswer json_answer(const Json& body) {
  return HttpAnswer{200, {{"Content-Type", "application/json"}}, body.dump(), {}};
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : server_(dir_.path() / "feed"), keys_(dir_.path() / "keys") {
    fs::create_directories(executable_.parent_path());
    testing::write_file(executable_, old_program_);
    fs::permissions(executable_, fs::perms(0755));
  }

  UpdaterSettings settings(std::vector<std::string> endpoints = {}) const {
    UpdaterSettings s;
    s.config.endpoints = endpoints.empty() ? std::vector{server_.url("/latest.json")} : endpoints;
    s.config.pubkey = keys_.public_base64();
    s.current_version = *parse_version("0.3.2");
    s.installer_kind = "bin";
    s.executable = executable_;
    s.download_root = dir_.path() / "downloads";
    s.http.ca_file = server_.ca_file().string();
    s.http.stall_timeout_seconds = 5;
    return s;
  }
  Expected<std::optional<UpdateOffer>> check(const Json& manifest) {
    server_.route("/latest.json", json_answer(manifest));
    return Updater(settings()).check();
  }
  std::string target() const { return current_platform_target(); }

  // A package on the feed with its signature; the manifest that offers it.
  Json offer_package(const std::string& bytes, const std::string& signature) {
    server_.route("/pkg", HttpAnswer{200, {}, bytes, {}});
    return Json{
        {"version", "0.4.0"},
        {"platforms",
         {{target(), {{"url", server_.url("/pkg")}, {"signature", testing::base64(signature)}}}}}};
  }
  std::string sign(const std::string& bytes, const testing::MinisignKeys& keys) {
    const fs::path file = dir_.path() / "to-sign";
    testing::write_file(file, bytes);
    return keys.sign(file);
  }
  // Files beside the executable: only the executable itself, whatever happened.
  std::vector<std::string> beside_executable() const {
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

TEST_F(UpdaterTest, OffersOnlyANewerRelease) {
  const Json manifest = {
      {"version", "0.4.0"},
      {"notes", "new tour"},
      {"pub_date", "2026-12-01T10:00:00Z"},
      {"platforms", {{target(), {{"url", "https://127.0.0.1/p"}, {"signature", "s"}}}}}};
  auto offer = check(manifest);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  const UpdateOffer& o = **offer;
  EXPECT_EQ(o.current_version, "0.3.2");
  EXPECT_EQ(o.version, "0.4.0");
  EXPECT_EQ(o.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(o.body, "new tour");
  EXPECT_EQ(o.raw_json, manifest);
  EXPECT_EQ(o.package.url, "https://127.0.0.1/p");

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
  ASSERT_TRUE(older) << older.error();
  EXPECT_FALSE(older->has_value());
}

TEST_F(UpdaterTest, ReadsTheFeedsAnswers) {
  server_.route("/none", HttpAnswer{204, {}, "", {}});
  server_.route("/missing", HttpAnswer{404, {}, "not here", {}});
  server_.route("/broken", HttpAnswer{500, {}, R"({"version": "9.9.9"})", {}});
  server_.route("/html",
                HttpAnswer{200, {{"Content-Type", "text/html"}}, "<html>rate limited</html>", {}});
  server_.route("/moved", HttpAnswer{302, {{"Location", server_.url("/latest.json")}}, "", {}});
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
  offer = check(plain_only);
  ASSERT_TRUE(offer && offer->has_value());
  EXPECT_EQ((*offer)->package.url, "https://x/plain");
}

TEST_F(UpdaterTest, InstallsASignedPackageInPlaceOfTheExecutable) {
  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(200000, 'x');
  auto offer = check(offer_package(package, sign(package, keys_)));
  ASSERT_TRUE(offer && offer->has_value());

  std::vector<Json> events;
  std::vector<std::string> private_modes;
  Updater::Progress progress = [&](Json event) {
    if (event["event"] == "Started") {
      // The package is being saved in a folder of this user's alone, under its fixed name.
      for (const auto& folder : fs::directory_iterator(dir_.path() / "downloads")) {
        struct stat info {};
        ::stat(folder.path().c_str(), &info);
        struct stat file {};
        ::lstat((folder.path() / "package").c_str(), &file);
        private_modes.push_back(std::to_string(info.st_mode & 0777) + " " +
                                std::to_string(file.st_mode & 0777));
      }
    }
    events.push_back(std::move(event));
  };
  Status installed = Updater(settings()).download_and_install(**offer, progress);
  ASSERT_TRUE(installed) << installed.error();

  EXPECT_EQ(testing::read_file(executable_), package);
  EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(beside_executable(), std::vector<std::string>{"quarvel"});
  EXPECT_TRUE(fs::is_empty(dir_.path() / "downloads"));  // the private folder went with the package
  EXPECT_EQ(private_modes,
            std::vector<std::string>{std::to_string(0700) + " " + std::to_string(0600)});

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, package.size());
}

TEST_F(UpdaterTest, NeverInstallsARefusedPackageAndLeavesTheExecutableOnAFailedDownload) {
  const std::string package = "#!/bin/sh\necho 0.4.0\n" + std::string(100000, 'y');
  std::string tampered = package;
  tampered[40] = 'z';
  testing::MinisignKeys other(dir_.path() / "other-keys");
  const std::string good = sign(package, keys_);

  struct Case {
    const char* name;
    std::function<void()> serve;  // puts the package (and its signature) on the feed
    const char* error;            // the start of the failure's text
  };
  Json manifest;
  const Case cases[] = {
      {"tampered package", [&] { manifest = offer_package(tampered, good); },
       "the package's signature does not match: the package was changed"},
      {"another key", [&] { manifest = offer_package(package, sign(package, other)); },
       "the package was signed with another key"},
      {"signature not minisign",
       [&] {
         manifest = offer_package(package, good);
         manifest["platforms"][target()]["signature"] =
             testing::base64("untrusted comment: x\nnot a signature\n");
       },
       "the package's signature is not a valid minisign signature"},
      {"package missing",
       [&] {
         manifest = offer_package(package, good);
         manifest["platforms"][target()]["url"] = server_.url("/gone");
       },
       "Download request failed with status: 404"},
      {"cut download",
       [&] {
         manifest = offer_package(package, good);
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
    EXPECT_EQ(installed.error().rfind(c.error, 0), 0u) << c.name << ": " << installed.error();
    EXPECT_FALSE(installed.error().empty()) << c.name;
    EXPECT_EQ(testing::read_file(executable_), old_program_) << c.name;
    EXPECT_EQ(beside_executable(), std::vector<std::string>{"quarvel"}) << c.name;
    EXPECT_TRUE(fs::is_empty(dir_.path() / "downloads")) << c.name;
    if (std::string(c.name) == "cut download") {
      EXPECT_TRUE(std::find(events.begin(), events.end(), "Finished") == events.end());
    }
  }

  // A build whose update key is unusable downloads nothing.
  auto offer = check(offer_package(package, good));
  ASSERT_TRUE(offer && offer->has_value());
  UpdaterSettings no_key = settings();
  no_key.config.pubkey.clear();
  const auto before = server_.requests().size();
  Status installed = Updater(no_key).download_and_install(**offer, {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the update key is not a valid minisign public key");
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_EQ(testing::read_file(executable_), old_program_);
}

TEST(UpdaterConfig, ReadsTheConfigurationSection) {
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
  EXPECT_EQ(read_updater_config(Json{{"endpoints", Json::array()}}).error(),
            "missing field `pubkey`");
}

}  // namespace
}  // namespace quarvel
