// The updater as the page reaches it through the bridge: the check's answer and its resource, the
// download's progress over a channel, and the refusals.
#include <gtest/gtest.h>

#include <future>

#include "support/git_fixture.h"
#include "support/https_server.h"
#include "support/minisign_keys.h"
#include "webview/bridge.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The bridge takes a desktop, though no test here opens a dialog, link or path. The dialog methods
// answer at once, so a stray call would complete instead of leaving its caller waiting.
class NoDesktop final : public Desktop {
 public:
  void pick(const PickOptions&, PickDone done) override { done(std::nullopt); }
  void message(const MessageOptions&, MessageDone done) override { done(true); }
  Status open_uri(const std::string&) override { return ok_status(); }
  Status open_path(const std::string&) override { return ok_status(); }
  Status restart() override { return ok_status(); }
  void exit(int) override {}
};

// Grants the updater's commands and the closing of a resource to the window "main". The channel's
// fetch is not in the list, yet the tests fetch from the program's own page and get answers, so
// that command does not depend on this grant.
ResolvedCapability updater_capability() {
  ResolvedCapability capability;
  CommandGrant grant;
  grant.windows = {"main"};
  for (const char* name :
       {"plugin:updater|check", "plugin:updater|download_and_install", "plugin:updater|download",
        "plugin:updater|install", "plugin:resources|close"}) {
    capability.allowed[name] = {grant};
  }
  return capability;
}

// Puts a signed release on a loopback feed and talks to the updater only through bridge messages,
// as a page would. The running version is 0.3.2 and the feed offers 0.4.0, so a check finds an
// offer unless a test changes the feed.
class UpdaterServiceTest : public ::testing::Test {
 protected:
  // settings() runs while bridge_ is being initialised, so it may read only members declared
  // before bridge_: the server, the keys, the folder and the executable's path. Moving bridge_ up
  // would make it read members that do not exist yet.
  UpdaterServiceTest()
      : server_(dir_.path() / "feed"),
        keys_(dir_.path() / "keys"),
        runtime_(2),
        capability_(updater_capability()),
        bridge_(
            capability_, "0.3.2", [](CommandCall) { return false; }, desktop_,
            BridgeServices{&runtime_, settings()}) {
    fs::create_directories(executable_.parent_path());
    testing::write_file(executable_, "old");
    // The signature is made over this file, and the server sends the same bytes. The file's own
    // name does not count: the signed comment says "pkg", which matches the last segment of the
    // address "/pkg".
    const fs::path file = dir_.path() / "package";
    testing::write_file(file, package_);
    server_.route("/pkg", testing::HttpAnswer{200, {}, package_, {}});
    // The short form of a manifest, with the address and signature at the top level instead of
    // under a platform's key, so the test does not depend on the machine it runs on.
    const Json manifest = {
        {"version", "0.4.0"},
        {"notes", "release notes"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"url", server_.url("/pkg")},
        {"signature",
         testing::base64(keys_.sign(file, true, testing::release_comment("pkg", "0.4.0")))}};
    server_.route("/latest.json", testing::HttpAnswer{200, {}, manifest.dump(), {}});
  }

  UpdaterSettings settings() const {
    UpdaterSettings s;
    s.config.endpoints = {server_.url("/latest.json")};
    s.config.pubkey = keys_.public_base64();
    s.current_version = *parse_version("0.3.2");
    s.executable = executable_;
    s.download_root = dir_.path() / "downloads";
    s.http.ca_file = server_.ca_file().string();
    return s;
  }

  // Starts a call; the future gives "ok <json>" or "err <text>".
  std::future<std::string> start(const std::string& cmd, const Json& args, bool own_page = true) {
    // The promise is shared because the answer can come from a runtime thread after start() has
    // returned. It takes one value only: a second answer to the same call would throw.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    bridge_.handle_message(
        Json{{"cmd", cmd}, {"args", args}}.dump(),
        PageOrigin{own_page, own_page ? "quarvel://localhost/index.html" : "https://example.com/"},
        CommandResponder([answer](bool ok, std::string text) {
          answer->set_value((ok ? "ok " : "err ") + text);
        }));
    return future;
  }
  std::string call(const std::string& cmd, const Json& args = Json::object(),
                   bool own_page = true) {
    auto future = start(cmd, args, own_page);
    // A call that is never answered gives "none" after a minute, so the comparison fails with a
    // readable text instead of the test hanging.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "none";
    return future.get();
  }

  testing::TempDir dir_;
  testing::HttpsServer server_;
  testing::MinisignKeys keys_;
  const fs::path executable_ = dir_.path() / "bin" / "quarvel";
  // 10 + 100000 = 100010 bytes, the number that the announced length and the sum of the chunks
  // must both give.
  const std::string package_ = "new build " + std::string(100000, 'n');
  Runtime runtime_;
  NoDesktop desktop_;
  ResolvedCapability capability_;
  Bridge bridge_;
};

// Follows one offer from the check to the replaced executable while a fetch is already waiting on
// channel 7, then runs download and install as separate calls on a second offer.
TEST_F(UpdaterServiceTest, ChecksDownloadsAndInstallsWithProgressOverAChannel) {
  const std::string offer = call("plugin:updater|check");
  ASSERT_EQ(offer.substr(0, 3), "ok ") << offer;
  // The fields in the order the page reads them.
  EXPECT_EQ(offer.substr(3, offer.find(",\"rawJson\"") - 3),
            "{\"rid\":1,\"currentVersion\":\"0.3.2\",\"version\":\"0.4.0\",\"date\":\"2026-12-"
            "01T10:00:00Z\","
            "\"body\":\"release notes\"");
  const Json info = Json::parse(offer.substr(3));
  EXPECT_EQ(info["rawJson"]["notes"], "release notes");

  // The page fetches before anything was sent: the fetch waits for the first messages.
  auto first = start("plugin:__channel__|fetch", {{"id", 7}});
  // A wait of zero only asks whether an answer is there already; it must not be, since nothing has
  // been sent on channel 7.
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(call("plugin:updater|download_and_install",
                 {{"onEvent", "__CHANNEL__:7"}, {"rid", info["rid"]}}),
            "ok null");
  EXPECT_EQ(testing::read_file(executable_), package_);

  std::vector<Json> events;
  std::string answer = first.get();
  // One fetch may carry several messages, so batches are gathered until one is marked closed. The
  // first batch comes from the fetch that was waiting before the download began.
  while (true) {
    ASSERT_EQ(answer.substr(0, 3), "ok ") << answer;
    const Json batch = Json::parse(answer.substr(3));
    for (const Json& event : batch["messages"]) events.push_back(event);
    if (batch["closed"] == true) break;
    answer = call("plugin:__channel__|fetch", {{"id", 7}});
  }
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  // Skips the first event (Started) and the last (Finished); what lies between must be chunks that
  // add up to the whole package.
  for (std::size_t i = 1; i + 1 < events.size(); ++i)
    received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  EXPECT_EQ(received, package_.size());

  // The two halves on their own: install needs a download first.
  const Json again = Json::parse(call("plugin:updater|check").substr(3));
  // The first install left the new build here. Putting the old text back lets the next checks tell
  // a download, which must not touch the file, from an install.
  testing::write_file(executable_, "old");
  EXPECT_EQ(call("plugin:updater|install", {{"rid", again["rid"]}}),
            "err the update has not been downloaded yet");
  EXPECT_EQ(call("plugin:updater|download", {{"onEvent", "__CHANNEL__:8"}, {"rid", again["rid"]}}),
            "ok null");
  EXPECT_EQ(testing::read_file(executable_), "old");
  EXPECT_EQ(call("plugin:updater|install", {{"rid", again["rid"]}}), "ok null");
  EXPECT_EQ(testing::read_file(executable_), package_);
}

TEST_F(UpdaterServiceTest, RefusesUnknownResourcesAndBadArguments) {
  const Json info = Json::parse(call("plugin:updater|check").substr(3));
  // The channel argument is valid here, so the refusal comes from the resource id alone: 99 was
  // never handed out.
  EXPECT_EQ(
      call("plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:1"}, {"rid", 99}}),
      "err resource id 99 is invalid");
  EXPECT_EQ(
      call("plugin:updater|download_and_install", {{"onEvent", 5}, {"rid", info["rid"]}}),
      "err invalid args `onEvent` for command `download_and_install`: invalid type: integer `5`, "
      "expected a channel (\"__CHANNEL__:<id>\")");
  EXPECT_EQ(
      call("plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:2"}}),
      "err invalid args `rid` for command `download_and_install`: command download_and_install "
      "missing required key rid");
  // A refused call closes its channel, so a page waiting on it is not left hanging.
  EXPECT_EQ(call("plugin:__channel__|fetch", {{"id", 1}}), "ok {\"closed\":true,\"messages\":[]}");

  // Closing the resource drops the offer, so the same id that was valid a moment ago is refused
  // like an unknown one.
  EXPECT_EQ(call("plugin:resources|close", {{"rid", info["rid"]}}), "ok null");
  EXPECT_EQ(call("plugin:updater|download_and_install",
                 {{"onEvent", "__CHANNEL__:3"}, {"rid", info["rid"]}}),
            "err resource id " + info["rid"].dump() + " is invalid");
  EXPECT_EQ(testing::read_file(executable_), "old");
  // Only the program's own page reaches the updater or the channels.
  EXPECT_EQ(call("plugin:updater|check", Json::object(), false),
            "err Command plugin:updater|check not allowed by ACL");
  // The foreign page gets a refusal at once; it is not left waiting on the channel as the
  // program's own page would be.
  EXPECT_EQ(call("plugin:__channel__|fetch", {{"id", 3}}, false),
            "err Command plugin:__channel__|fetch not allowed by ACL");
}

}  // namespace
}  // namespace quarvel
