/*
 * Checks the form and freshness of made seals, and that unseal_message takes a seal off only at
 * the very front of a message.
 */
#include "webview/frame_seal.h"

#include <gtest/gtest.h>

#include <set>

namespace quarvel::webview {
namespace {

TEST(FrameSeal, IsThirtyTwoHexDigitsAndNewForEachWindow) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string seal = make_frame_seal();
    ASSERT_EQ(seal.size(), 32U);
    EXPECT_EQ(seal.find_first_not_of("0123456789abcdef"), std::string::npos) << seal;
    seen.insert(seal);
  }
  // The set drops duplicates, so 50 entries after 50 rounds mean that no two seals were equal.
  EXPECT_EQ(seen.size(), 50U);
}

TEST(FrameSeal, UnsealsOnlyAMessageThatStartsWithTheSeal) {
  const std::string seal = "0123456789abcdef0123456789abcdef";
  const std::string call = R"({"cmd":"check_git_available","args":{}})";
  EXPECT_EQ(unseal_message(seal + call, seal), call);
  // The bare seal is a sealed empty message, which differs from the nullopt of a refusal.
  EXPECT_EQ(unseal_message(seal, seal), "");
  struct Case {
    const char* what;
    std::string message;
  };
  const Case refused[] = {
      {"no seal", call},
      {"another seal", "ffffffffffffffffffffffffffffffff" + call},
      {"the seal cut short", seal.substr(0, 31) + call},
      {"the seal further on", " " + seal + call},
      {"empty", ""},
  };
  // The case's name is printed to tell which message got through.
  for (const auto& c : refused) EXPECT_EQ(unseal_message(c.message, seal), std::nullopt) << c.what;
  // No seal made (an empty one) lets nothing through.
  EXPECT_EQ(unseal_message(call, ""), std::nullopt);
}

}  // namespace
}  // namespace quarvel::webview
