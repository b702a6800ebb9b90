#include "main/dispatcher.h"

#include <future>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "main/command_table.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

TEST(Dispatcher, RefusesEveryNameThatIsNotACommandExactly) {
  const std::string names[] = {
      "Pull",  "PULL", "pull ", " pull", "plugin_pull", "pul", "abc", "",
      "check_git_availablE", "check_git_available ", "check-git-available",
      "has_conflict_markersx", "plugin:opener|open_url", std::string("pull\0", 5),
  };
  Runtime rt(2);
  const AppHandle app = AppHandle::from_environment();
  for (const auto& name : names) {
    bool answered = false;
    CommandResponder responder([&](bool, std::string) { answered = true; });
    EXPECT_FALSE(invoke_handler(CommandCall{name, Json::object(), false, responder}, app, rt))
        << name;
    EXPECT_FALSE(answered) << name;
  }
  EXPECT_EQ(command_not_found("Pull"), "Command Pull not found");
  EXPECT_EQ(command_not_found("pull "), "Command pull  not found");
  EXPECT_EQ(command_not_found(""), "Command  not found");
}

TEST(Dispatcher, HandsAKnownCommandToItsEntryAndReturnsAtOnce) {
  Runtime rt(2);
  const AppHandle app = AppHandle::from_environment();
  std::promise<std::pair<bool, std::string>> answer;
  auto answered = answer.get_future();
  CommandResponder responder([&](bool ok, std::string text) { answer.set_value({ok, text}); });
  // check_git_available reads no argument, so even an array is fine.
  ASSERT_TRUE(invoke_handler(CommandCall{"check_git_available", Json::array(), false, responder},
                             app, rt));
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [ok, text] = answered.get();
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.rfind("{\"available\":true,\"version\":\"git version ", 0), 0u) << text;
}

TEST(CommandTable, NamesAreUniqueAndReachable) {
  std::set<std::string_view> seen = {"check_tour_offered", "mark_tour_offered"};
  for (const auto& row : async_commands()) {
    EXPECT_TRUE(seen.insert(row.name).second) << row.name << " is listed twice";
    EXPECT_GE(row.name.size(), 4u) << row.name;
    EXPECT_LE(row.name.size(), 20u) << row.name;
    EXPECT_NE(row.entry, nullptr) << row.name;
    for (char c : row.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << row.name;
  }
}

}  // namespace
}  // namespace quarvel
