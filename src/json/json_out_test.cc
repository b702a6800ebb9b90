#include "json/json_out.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(JsonString, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"quoted\" and \\", R"("\"quoted\" and \\")"},
      {"\"", R"("\"")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("\x01x\x1f") + '\0', R"("\u0001x\u001f\u0000")"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
      {"/<>'", R"("/<>'")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
    EXPECT_EQ(Json::parse(out).get<std::string>(), Json::parse(c.json).get<std::string>());
  }
}

}  // namespace
}  // namespace quarvel
