/*
 * Checks the built capability from three sides: the content of its table, the decision check_call
 * takes for a command and a call site, and the scopes a granted call carries on to the opener's
 * own checks. The decisions are compared as texts, so a changed refusal message fails here as
 * well. The glob matcher beneath the scope patterns is tested separately with plain strings.
 */
#include "main/capability.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// Built on first use and shared by the tests, which only read it.
const ResolvedCapability& capability() {
  static const ResolvedCapability c = resolve_main_capability();
  return c;
}

// Flattens the three possible outcomes into one text so that a table can list them. Whatever is
// neither of the first two must be Refused; std::get would throw on another alternative.
std::string outcome_text(const CheckOutcome& outcome) {
  if (std::holds_alternative<ToDispatcher>(outcome)) return "dispatcher";
  if (auto* service = std::get_if<ToService>(&outcome)) {
    return "service " + service->service + " " + service->command;
  }
  return std::get<Refused>(outcome).text;
}

// Pins the size of the table, so adding or removing a command means changing the count here too:
// 104 names come from the service table and one is open_path.
TEST(Capability, GrantsTheDefaultSetsAndOpenPathToTheMainWindowOnly) {
  // The default sets of the nine core services and the four plugins (the dialog's with its confirm),
  // and the opener's open_path.
  EXPECT_EQ(capability().allowed.size(), 105u);
  // With no denials, a refusal in the tests below comes from a grant that is absent or does not
  // fit the call.
  EXPECT_TRUE(capability().denied.empty());
  for (const auto& [name, grants] : capability().allowed) {
    // Stops the test on a wrong count, because grants[0] is read next and does not exist in an
    // empty list.
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(grants[0].local) << name;
    // Compares two truths, so it fails both when open_path lacks its scope and when another
    // command has one.
    EXPECT_EQ(grants[0].scope.has_value(), name == "plugin:opener|open_path") << name;
  }
}

// Names without the plugin prefix go to the dispatcher even if unknown, provided the page is the
// program's own. Prefixed names need a grant, except the channel's fetch, which passes from the
// own page without an entry in the table.
TEST(Capability, ChecksEveryCallBeforeAnythingHandlesIt) {
  // The other two sites each depart from this one in a single way: remote is not the program's own
  // page, and other_window has a different name. A refusal there but not here shows which
  // condition decided.
  const CallSite main_local{"main", "main", true, "quarvel://localhost/index.html"};
  const CallSite remote{"main", "main", false, "https://example.com/"};
  const CallSite other_window{"main2", "main2", true, "quarvel://localhost/index.html"};
  struct Case {
    const char* name;
    // A reference, so the sites must be declared before the table and outlive it.
    const CallSite& site;
    const char* outcome;
  };
  const Case cases[] = {
      {"commit", main_local, "dispatcher"},
      {"no_such_command", main_local, "dispatcher"},  // the dispatcher refuses it
      {"plugin:app|version", main_local, "service app version"},
      {"plugin:process|exit", main_local, "service process exit"},
      {"plugin:tray|new", main_local, "service tray new"},  // granted, refused later as not found
      {"plugin:updater|check", main_local, "service updater check"},
      {"plugin:updater|download_and_install", main_local, "service updater download_and_install"},
      {"plugin:dialog|confirm", main_local, "service dialog confirm"},
      {"plugin:__channel__|fetch", main_local, "service __channel__ fetch"},
      {"plugin:__channel__|fetch", remote, "Command plugin:__channel__|fetch not allowed by ACL"},
      {"plugin:__channel__|other", main_local,
       "Command plugin:__channel__|other not allowed by ACL"},
      {"plugin:window|set_title", main_local, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:nothing|here", main_local, "Command plugin:nothing|here not allowed by ACL"},
      {"plugin:app", main_local, "Command plugin:app not allowed by ACL"},
      {"plugin:", main_local, "Command plugin: not allowed by ACL"},
      {"plugin:App|version", main_local, "Command plugin:App|version not allowed by ACL"},
      {"commit", remote, "Command commit not allowed by ACL"},
      {"plugin:app|version", remote, "Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version", other_window, "Command plugin:app|version not allowed by ACL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome_text(check_call(capability(), c.name, c.site)), c.outcome) << c.name;
  }
}

// Takes the scopes exactly as check_call delivers them and feeds them to the opener's checks, so
// the patterns and the way they are handed over are tested together.
TEST(Capability, HandsTheOpenerItsScopes) {
  const CallSite site{"main", "main", true, "quarvel://localhost/"};
  // std::get throws if the call was refused, which fails the test before missing scopes are used.
  auto url = std::get<ToService>(check_call(capability(), "plugin:opener|open_url", site));
  ASSERT_EQ(url.scopes.size(), 1u);  // the service's own address scope
  auto path = std::get<ToService>(check_call(capability(), "plugin:opener|open_path", site));
  ASSERT_EQ(path.scopes.size(), 2u);  // the command's path scope, then the service's

  struct Case {
    const char* target;
    // The program asked to open the target; unset means the system's default.
    std::optional<std::string> with;
    const char* refusal;  // null: allowed
  };
  // The last row repeats an address that is allowed by itself, so its refusal is due to the named
  // program alone.
  const Case urls[] = {
      {"https://example.com/a?b=c#d", std::nullopt, nullptr},
      {"http://localhost:1420/", std::nullopt, nullptr},
      {"mailto:someone@example.com", std::nullopt, nullptr},
      {"tel:+441234", std::nullopt, nullptr},
      {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
      {"ftp://example.com/", std::nullopt, "Not allowed to open url ftp://example.com/"},
      {"HTTPS://example.com/", std::nullopt, "Not allowed to open url HTTPS://example.com/"},
      {"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
      {"https://example.com/", "firefox",
       "Not allowed to open url https://example.com/ with firefox"},
  };
  for (const Case& c : urls) {
    Status s = check_open_url(url.scopes, c.target, c.with);
    // An allowed call has no error text, so both sides become an empty string and one comparison
    // serves both kinds of row.
    EXPECT_EQ(s ? std::string() : s.error(), c.refusal ? c.refusal : "") << c.target;
  }
  EXPECT_TRUE(check_open_path(path.scopes, "/repo/a file.txt", std::nullopt));
  // A path need not be absolute to be admitted.
  EXPECT_TRUE(check_open_path(path.scopes, "relative/x", std::nullopt));
  Status with = check_open_path(path.scopes, "/repo/a.txt", std::string("vim"));
  ASSERT_FALSE(with);
  EXPECT_EQ(with.error(), "Not allowed to open path /repo/a.txt with vim");
  // The address scope alone admits no path.
  EXPECT_FALSE(check_open_path(url.scopes, "/repo/a.txt", std::nullopt));
}

// A pattern has to account for the text from its first character to its last; a match in the
// middle is not enough.
TEST(Capability, GlobMatchesTheWholeTextCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // In "axxbyyc" the two stars of "a*b*c" take "xx" and "yy"; "axxbyy" fails because no "c" is
  // left for the end. A star may also stand for nothing or cross a slash, as "*.js" does in
  // "a/b.js", but "a.jsx" leaves an "x" over.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"https://*", "https://a/b/c", true},
      {"https://*", "http://a", false},
      {"**", "/any/path", true},
      {"**", "", true},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"", "", true},
      {"", "x", false},
      {"*.js", "a/b.js", true},
      {"*.js", "a.jsx", false},
  };
  for (const Case& c : cases) {
    // The message joins pattern and text, since neither identifies a row by itself: several rows
    // share a pattern.
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace quarvel
