// The framework's call bridge as the program sets it up: the application's own capability and its
// command dispatcher behind it, with the desktop services faked. It lives with the application
// because it needs the application; the framework itself knows nothing of it.
#include "webview/bridge.h"

#include <gtest/gtest.h>

#include <future>

#include "main/app_context.h"
#include "main/dispatcher.h"
#include "support/parts_reply.h"

namespace quarvel {
namespace {

// Records what the bridge asks of the desktop and replies with answers the test sets beforehand.
// The callbacks run before pick and message return, so no event loop is needed.
class FakeDesktop final : public Desktop {
 public:
  void pick(const PickOptions& options, PickDone done) override {
    picked_with = options;
    done(pick_answer);
  }
  Status open_uri(const std::string& uri) override {
    // Recorded before the failure check, so an attempt that fails is listed as well. Paths get a
    // "path " prefix in the same list, which keeps them apart from URLs and preserves the overall
    // order.
    opened.push_back(uri);
    if (open_fails) return make_error("no handler for " + uri);
    return ok_status();
  }
  Status open_path(const std::string& path) override {
    opened.push_back("path " + path);
    return ok_status();
  }
  void message(const MessageOptions& options, MessageDone done) override {
    messages.push_back(options);
    done(message_answer);
  }
  Status restart() override {
    ++restarts;
    if (restart_fails) return make_error("could not start /opt/quarvel: No such file or directory");
    return ok_status();
  }
  void exit(int code) override { exits.push_back(code); }

  // An empty optional stands for a cancelled dialog.
  std::optional<std::vector<std::string>> pick_answer;
  // Stays empty until pick is called, so a test can also prove that no dialog was opened.
  std::optional<PickOptions> picked_with;
  std::vector<std::string> opened;
  bool open_fails = false;
  std::vector<MessageOptions> messages;
  bool message_answer = true;
  int restarts = 0;
  bool restart_fails = false;
  std::vector<int> exits;
};

// The tests hand messages straight to the bridge and load no page, so the context is built without
// assets.
const AssetTable kNoAssets{};

// Wires a bridge to the real application context and dispatcher, with only the desktop replaced.
// Tests script desktop_, send messages through the helpers below, then check both the answer text
// and what the fake recorded.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : context_(std::move(build_app_context(kNoAssets)).value()),
        app_(AppHandle::from_environment()),
        runtime_(2),
        bridge_(
            context_.capability, context_.config.version,
            [this](CommandCall call) { return invoke_handler(std::move(call), app_, runtime_); },
            desktop_) {}

  // Sends one message and waits for its answer: "ok <json>" or "err <text>"; "none" when the
  // call was left unanswered (a restart or an exit, which the fake desktop records at once).
  std::string send(const std::string& text, bool own_page = true,
                   std::chrono::seconds wait = std::chrono::seconds(30)) {
    // Shared because the responder may outlive this call: after a timeout, a late answer still
    // needs a promise to write to. A second answer to one message would make set_value throw.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    bridge_.handle_message(
        text,
        PageOrigin{own_page, own_page ? "quarvel://localhost/index.html" : "https://example.com/"},
        CommandResponder(
            [answer](bool ok, std::string t) { answer->set_value((ok ? "ok " : "err ") + t); }));
    // The generous default wait covers commands that run on the runtime's threads. With a wait of
    // zero, only an answer given before handle_message returned is seen.
    if (future.wait_for(wait) != std::future_status::ready) return "none";
    return future.get();
  }
  // Builds the message object a page would send; own = false presents it as coming from a foreign
  // page.
  std::string call(const std::string& cmd, const Json& args = Json::object(), bool own = true) {
    return send(Json{{"cmd", cmd}, {"args", args}}.dump(), own);
  }
  // For calls expected to stay silent. The zero wait avoids spending the full timeout on an answer
  // that should not come.
  std::string call_unanswered(const std::string& cmd, const Json& args = Json::object()) {
    return send(Json{{"cmd", cmd}, {"args", args}}.dump(), true, std::chrono::seconds(0));
  }

  AppContext context_;
  AppHandle app_;
  Runtime runtime_;
  FakeDesktop desktop_;
  // Declared last, since its constructor uses the members above: they are built before it and
  // destroyed after it.
  Bridge bridge_;
};

TEST_F(BridgeTest, RefusesMalformedMessages) {
  // Two refusals are told apart: text that does not parse to an object, and an object whose `cmd`
  // is absent or not a string. The array case shows that a command name wrapped in a list is not
  // unwrapped.
  const std::pair<const char*, const char*> cases[] = {
      {"", "err invalid call: expected a JSON object"},
      {"not json", "err invalid call: expected a JSON object"},
      {"[1,2]", "err invalid call: expected a JSON object"},
      {"{\"cmd\":", "err invalid call: expected a JSON object"},
      {"{}", "err invalid call: missing field `cmd`"},
      {"{\"cmd\":null}", "err invalid call: missing field `cmd`"},
      {"{\"cmd\":[\"check_git_available\"]}", "err invalid call: missing field `cmd`"},
  };
  for (const auto& [text, answer] : cases) EXPECT_EQ(send(text), answer) << text;
}

TEST_F(BridgeTest, HandsTheProgramsCommandsToTheDispatcher) {
  const std::string git = call("check_git_available");
  // A prefix test, because the version number depends on the git installed on the machine running
  // the tests.
  EXPECT_EQ(git.rfind("ok {\"available\":true,\"version\":\"git version ", 0), 0u) << git;
  // Missing or null arguments are an empty object.
  EXPECT_EQ(send("{\"cmd\":\"check_git_available\",\"args\":null}").substr(0, 3), "ok ");
  EXPECT_EQ(call("no_such_command"), "err Command no_such_command not found");
  // An empty name is still a string, so it passes the message check and is refused as an unknown
  // command. The two spaces in the text surround the empty name.
  EXPECT_EQ(call(""), "err Command  not found");
}

TEST_F(BridgeTest, AnswersNothingButRefusalsToAnotherOrigin) {
  // The same command succeeds from the program's own page in the test above, so the origin alone
  // causes this refusal.
  EXPECT_EQ(call("check_git_available", Json::object(), false),
            "err Command check_git_available not allowed by ACL");
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}}, false),
            "err Command plugin:opener|open_url not allowed by ACL");
  // The error text alone would not prove that nothing happened; the empty list shows the URL did
  // not reach the desktop.
  EXPECT_TRUE(desktop_.opened.empty());
}

TEST_F(BridgeTest, RoutesServiceCallsAndRefusesUnknownOnes) {
  // The version comes from the context's configuration, which the fixture passes to the bridge, so
  // this literal has to change along with it.
  EXPECT_EQ(call("plugin:app|version"), "ok \"0.3.2\"");
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"/repo", "dir/a b.txt"}}}),
            "ok \"/repo/dir/a b.txt\"");
  // An absolute part discards what was joined before it.
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"/repo", "/abs"}}}), "ok \"/abs\"");
  // One wrong element refuses the whole argument, and the text names the element's value rather
  // than its position.
  EXPECT_EQ(
      call("plugin:path|join", {{"paths", {"/repo", 3}}}),
      "err invalid args `paths` for command `join`: invalid type: integer `3`, expected a string");
  // A joined path would end at a NUL wherever it is used: refused.
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"/repo", std::string("a\0b", 3)}}}),
            "err invalid args `paths` for command `join`: invalid value: string \"a\\0b\", "
            "expected a text without NUL characters");
  EXPECT_EQ(call("plugin:path|join"),
            "err invalid args `paths` for command `join`: command join missing required key paths");
  // Refused even from the own page: the capability does not grant this command. The unknown
  // commands below get "not found" instead, with the plugin prefix left out of the name.
  EXPECT_EQ(call("plugin:window|set_title", {{"title", "x"}}),
            "err Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(call("plugin:tray|new"), "err Command new not found");
  EXPECT_EQ(call("plugin:updater|check"), "err Command check not found");
  EXPECT_EQ(call("plugin:window|title"), "err Command title not found");
}

TEST_F(BridgeTest, SendsLargeAnswersInPartsToTheOwnPagesClientThatSaysWhatItHolds) {
  // The path takes 200,003 bytes. The two-byte é in the middle is a single UTF-16 unit, so byte
  // offsets and UTF-16 offsets disagree in everything after it.
  const std::string path = "/" + std::string(100000, 'a') + "é" + std::string(100000, 'b');
  const std::string answer = "\"" + path + "\"";
  // An absent `held` and an empty one mean different things: nullopt leaves the member out, while
  // "" announces a client that takes parts but holds no earlier answer.
  auto join = [&](const std::string& part, const std::optional<std::string>& held) {
    Json message{{"cmd", "plugin:path|join"}, {"args", {{"paths", {part}}}}};
    if (held) message["held"] = *held;
    return send(message.dump());
  };
  // Without "held" the answer is its text, as ever.
  EXPECT_EQ(join(path, std::nullopt), "ok " + answer);

  const std::string first = join(path, "");
  // The byte 0x01 after "ok " marks an answer in parts. Dropping three characters below keeps that
  // marker in what read_reply receives.
  ASSERT_EQ(first.substr(0, 4), "ok \x01");
  auto whole = testing::read_reply(first.substr(3), u"");
  ASSERT_TRUE(whole.has_value());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 200,000 characters.
  EXPECT_TRUE(whole->text == testing::utf16(answer));

  std::string changed = path;
  // Changes one 'b' past the é. In the quoted answer it sits at byte 150,001 but at UTF-16 unit
  // 150,000, so a mix-up of the two units would rebuild the wrong text.
  changed[150000] = 'c';
  const std::string second = join(changed, whole->id);
  ASSERT_EQ(second.substr(0, 4), "ok \x01");
  // The full answer is 200,005 bytes, so staying under 1000 shows that the unchanged text was not
  // sent again.
  EXPECT_LT(second.size(), 1000u);
  // Rebuilding needs the text that belongs to the id sent as `held`, here the first answer.
  auto parts = testing::read_reply(second.substr(3), whole->text);
  ASSERT_TRUE(parts.has_value());
  EXPECT_TRUE(parts->text == testing::utf16("\"" + changed + "\""));

  // Small answers and refusals are unchanged.
  EXPECT_EQ(join("/repo", whole->id), "ok \"/repo\"");
  EXPECT_EQ(
      send(R"({"cmd":"plugin:path|join","args":{"paths":[3]},"held":""})"),
      "err invalid args `paths` for command `join`: invalid type: integer `3`, expected a string");
}

TEST_F(BridgeTest, OpensOnlyWhatTheOpenersScopesAdmit) {
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/docs?q=1"}}), "ok null");
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
            "err Not allowed to open url file:///etc/passwd");
  // The URL is admitted on its own, as FollowedLinksOpenOnlyWhenTheOpenerMay shows; naming a
  // program to open it with is what gets refused.
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", "firefox"}}),
            "err Not allowed to open url https://example.com/ with firefox");
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", 7}}),
            "err invalid args `url` for command `open_url`: invalid type: integer `7`, expected a "
            "string");
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", "/repo/conflicted.txt"}}), "ok null");
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", "/repo/x"}, {"with", "vim"}}),
            "err Not allowed to open path /repo/x with vim");
  // Lists just the two admitted requests, so the refused ones were stopped before the desktop was
  // asked.
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{"https://example.com/docs?q=1",
                                                       "path /repo/conflicted.txt"}));
  // The mailto link passes the scope check, and the desktop's own error text then reaches the page
  // unchanged.
  desktop_.open_fails = true;
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@example.com"}}),
            "err no handler for mailto:a@example.com");
}

TEST_F(BridgeTest, FollowedLinksOpenOnlyWhenTheOpenerMay) {
  // This path answers with a bool instead of a message, yet applies limits like those of the
  // open_url command: https is opened, while file and data links are not.
  EXPECT_TRUE(bridge_.open_external_link("https://example.com/"));
  EXPECT_FALSE(bridge_.open_external_link("file:///etc/passwd"));
  EXPECT_FALSE(bridge_.open_external_link("data:text/html,hi"));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"https://example.com/"});
}

TEST_F(BridgeTest, PicksFoldersAndAnswersACancelWithNull) {
  const Json options = {
      {"options", {{"directory", true}, {"multiple", false}, {"title", "Open a git repository"}}}};
  desktop_.pick_answer = std::vector<std::string>{"/home/me/repo"};
  // With `multiple` false the answer is a bare string; the same call with true answers an array,
  // as checked further down.
  EXPECT_EQ(call("plugin:dialog|open", options), "ok \"/home/me/repo\"");
  ASSERT_TRUE(desktop_.picked_with);
  EXPECT_TRUE(desktop_.picked_with->directory);
  EXPECT_EQ(desktop_.picked_with->title, "Open a git repository");

  // A cancel counts as a successful call with a null result, not as an error.
  desktop_.pick_answer.reset();
  EXPECT_EQ(call("plugin:dialog|open", options), "ok null");

  desktop_.pick_answer = std::vector<std::string>{"/a", "/b"};
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"directory", true}, {"multiple", true}}}}),
            "ok [\"/a\",\"/b\"]");
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"directory", "yes"}}}}),
            "err invalid args `options` for command `open`: invalid type: string \"yes\", expected "
            "a boolean");
  // Clears the record of the earlier picks, so the final check can show that the refused path
  // opened no dialog. The explicit length of 13 keeps the embedded NUL and the text after it in
  // the string.
  desktop_.picked_with.reset();
  EXPECT_EQ(call("plugin:dialog|open",
                 {{"options", {{"defaultPath", std::string("/home/me\0/etc", 13)}}}}),
            "err invalid args `options` for command `open`: invalid value: string "
            "\"/home/me\\0/etc\", expected a text without NUL characters");
  EXPECT_FALSE(desktop_.picked_with);
}

TEST_F(BridgeTest, ShowsMessageBoxesAndAnswersWhichButtonWasPressed) {
  // The plain message sets neither kind nor buttons; the checks below expect "info" and no cancel
  // button for it.
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "saved"}}), "ok true");
  desktop_.message_answer = false;
  EXPECT_EQ(call("plugin:dialog|confirm",
                 {{"message", "drop it?"}, {"title", "Quarvel"}, {"kind", "warning"}}),
            "ok false");
  // Asking for OkCancel gives a message box the cancel button that confirm has by default.
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "sure?"}, {"buttons", "OkCancel"}}),
            "ok false");
  ASSERT_EQ(desktop_.messages.size(), 3u);
  EXPECT_EQ(desktop_.messages[0].message, "saved");
  EXPECT_FALSE(desktop_.messages[0].cancel);
  EXPECT_EQ(desktop_.messages[0].kind, "info");
  EXPECT_TRUE(desktop_.messages[1].cancel);
  EXPECT_EQ(desktop_.messages[1].title, "Quarvel");
  EXPECT_EQ(desktop_.messages[1].kind, "warning");
  EXPECT_TRUE(desktop_.messages[2].cancel);

  EXPECT_EQ(call("plugin:dialog|confirm"),
            "err invalid args `message` for command `confirm`: command confirm missing required "
            "key message");
  EXPECT_EQ(
      call("plugin:dialog|message", {{"message", "x"}, {"kind", "shout"}}),
      "err invalid args `kind` for command `message`: unknown variant `shout`, expected one of "
      "`info`, `warning`, `error`");
  // Still three: bad arguments are refused before a box is shown.
  EXPECT_EQ(desktop_.messages.size(), 3u);
  // Another origin gets no box at all.
  EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "x"}}, false),
            "err Command plugin:dialog|confirm not allowed by ACL");
  EXPECT_EQ(desktop_.messages.size(), 3u);
}

TEST_F(BridgeTest, RestartsAndExitsThroughTheDesktop) {
  // A restart that succeeds sends no answer, hence the call without a wait.
  EXPECT_EQ(call_unanswered("plugin:process|restart"), "none");
  EXPECT_EQ(desktop_.restarts, 1);
  // A new instance that cannot be started leaves this one running, and the page hears why.
  desktop_.restart_fails = true;
  // Uses the waiting helper, because a failed restart does answer.
  EXPECT_EQ(call("plugin:process|restart"),
            "err could not start /opt/quarvel: No such file or directory");
  EXPECT_EQ(call_unanswered("plugin:process|exit", {{"code", 3}}), "none");
  EXPECT_EQ(call("plugin:process|exit", {{"code", "x"}}),
            "err invalid args `code` for command `exit`: invalid type: string \"x\", expected i32");
  // The exit with a bad code is absent, so it was refused before reaching the desktop. The fake's
  // exit merely records the code and returns, which lets the test go on.
  EXPECT_EQ(desktop_.exits, std::vector<int>{3});
}

}  // namespace
}  // namespace quarvel
