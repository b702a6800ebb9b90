/*
 * Passes command names through invoke_handler on a live Runtime: a known one gets its command's
 * answer, an unknown one the not-found text.
 */
#include <future>

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

std::pair<bool, std::string> invoke(const std::string& name, Json args = Json::object()) {
  std::promise<std::pair<bool, std::string>> answer;
  auto future = answer.get_future();
  CommandResponder responder([&](bool ok, std::string text) { answer.set_value({ok, text}); });
  // Declared after the promise, so it ends first and its threads are done before the promise the
  // responder refers to goes away.
  Runtime rt(2);
  AppHandle app = AppHandle::from_environment();
  if (!invoke_handler(CommandCall{name, std::move(args), false, responder}, app, rt)) {
    return {false, command_not_found(name)};
  }
  return future.get();
}

TEST(DispatchSmoke, AnswersGitAvailability) {
  auto [ok, text] = invoke("check_git_available");
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.rfind("{\"available\":true,\"version\":\"git version ", 0), 0u) << text;
}

TEST(DispatchSmoke, RefusesUnknownNames) {
  EXPECT_EQ(invoke("Pull").second, "Command Pull not found");
}

}  // namespace
}  // namespace quarvel
