/*
 * Checks append_json_string() in two ways: a table of short texts with the literal expected for
 * each, and a sweep that shifts awkward bytes through runs of plain ones and compares the result
 * with nlohmann's own dump(). Both include invalid UTF-8, which must come out as U+FFFD.
 */
#include "json/json_out.h"

#include <gtest/gtest.h>

#include "util/text.h"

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
    // Reading the output back shows that a second parser accepts it and decodes it to the expected
    // text.
    EXPECT_EQ(Json::parse(out).get<std::string>(), Json::parse(c.json).get<std::string>());
  }
}

// Plain bytes are taken eight at a time: whatever needs care (an escape, a character outside ASCII,
// an invalid sequence) is found at every place in such a step, and after runs of any length.
TEST(JsonString, FindsWhatNeedsCareAtEveryPlaceOfALongText) {
  const std::string pieces[] = {"\"",
                                "\\",
                                "\n",
                                std::string(1, '\0'),
                                "\x1f",
                                "\x7f",
                                "\xC3\xA9",
                                "\xE2\x9C\x93",
                                "\xF0\x9F\x98\x80",
                                "\xFF",
                                "\xE2\x9C",
                                "\xC3\xA9\xFF\xC3",
                                "\xED\xA0\x80",
                                "\xC0\xAF\\x"};
  for (const auto& piece : pieces) {
    // 0 to 17 leading bytes put the piece at each offset of two eight-byte steps and at the first
    // two of a third. The tail runs from 0 to 8 bytes: with before = 9 it is empty and the piece
    // ends the text.
    for (std::size_t before = 0; before <= 17; ++before) {
      const std::string text = std::string(before, 'a') + piece + std::string(before % 9, 'b');
      std::string out;
      append_json_string(out, text);
      // dump() throws on invalid UTF-8 by default, so the expected side is decoded first.
      EXPECT_EQ(out, Json(decode_utf8_lossy(text)).dump()) << before << " bytes before " << out;
    }
  }
}

}  // namespace
}  // namespace quarvel
