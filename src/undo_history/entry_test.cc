/*
 * Pins down the exact text of the undo history in both directions. The UndoHistoryFile tests
 * compare the indented file text and the compact answer byte for byte, then feed text to
 * read_history_text and check the decoded entries or the error with its line and column. The
 * UndoHistoryArgument tests run parsed JSON through entries_from_json, whose errors carry no
 * position and sometimes differ in wording from the reader's. Most cases sit in tables that a loop
 * walks, printing the input when a case fails.
 */
#include "undo_history/entry.h"

#include <gtest/gtest.h>

#include "command/entry.h"

namespace quarvel {
namespace {

UndoHistoryEntry commit_entry() {
  // The action lists targetHash before kind on purpose: the expected texts show kind first, which
  // proves that keys are sorted on the way out. Each inner pair starts with a string, so the
  // braces build an object and not an array of arrays.
  return UndoHistoryEntry{"e1", "commit", Json{{"targetHash", "8e21bd4"}, {"kind", "commit"}},
                          "undo commit", 1718000000000};
}

// Gives the command layer's compact text, as opposed to the indented text of history_file_text.
std::string compact(const std::vector<UndoHistoryEntry>& entries) { return answer_json(entries); }

// A valid entry object whose members are given as raw JSON text, for the reader cases.
std::string entry_with(std::string_view timestamp) {
  // The timestamp is pasted in unquoted, so a case can pass text that is no valid integer. The
  // prefix is 62 bytes long; with the "[" that the callers add, the timestamp starts at column 64.
  // That is how 1.5 comes to end at column 66 in the error table.
  return R"({"id":"a","kind":"k","action":null,"label":"l","timestamp_ms":)" +
         std::string(timestamp) + "}";
}

// The nested object's members are indented by six spaces and its closing brace by four, level with
// the entry's own members. No line feed follows the last bracket.
TEST(UndoHistoryFile, PrettyLayoutOfOneEntry) {
  EXPECT_EQ(history_file_text({commit_entry()}),
            "[\n"
            "  {\n"
            "    \"id\": \"e1\",\n"
            "    \"kind\": \"commit\",\n"
            "    \"action\": {\n"
            "      \"kind\": \"commit\",\n"
            "      \"targetHash\": \"8e21bd4\"\n"
            "    },\n"
            "    \"label\": \"undo commit\",\n"
            "    \"timestamp_ms\": 1718000000000\n"
            "  }\n"
            "]");
}

TEST(UndoHistoryFile, PrettyLayoutOfNestedAndEmptyValues) {
  // Covers empty containers, which stay on one line, an object inside an array inside an object, a
  // fraction and a negative timestamp.
  UndoHistoryEntry nested{"x", "k", Json::parse(R"({"a":[],"b":{},"c":[1,{"d":null}],"e":2.5})"),
                          "l", -1};
  // A default-built Json is null, so the action is written as null and not left out. Being second,
  // this entry also shows the comma between entries and its absence after the last.
  UndoHistoryEntry plain{"y", "k", Json(), "m", 0};
  EXPECT_EQ(history_file_text({nested, plain}),
            "[\n"
            "  {\n"
            "    \"id\": \"x\",\n"
            "    \"kind\": \"k\",\n"
            "    \"action\": {\n"
            "      \"a\": [],\n"
            "      \"b\": {},\n"
            "      \"c\": [\n"
            "        1,\n"
            "        {\n"
            "          \"d\": null\n"
            "        }\n"
            "      ],\n"
            "      \"e\": 2.5\n"
            "    },\n"
            "    \"label\": \"l\",\n"
            "    \"timestamp_ms\": -1\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"y\",\n"
            "    \"kind\": \"k\",\n"
            "    \"action\": null,\n"
            "    \"label\": \"m\",\n"
            "    \"timestamp_ms\": 0\n"
            "  }\n"
            "]");
  // The empty list has its own form, with no line feed between the brackets.
  EXPECT_EQ(history_file_text({}), "[]");
}

// The same entry as in the layout test, now without any white space and with the action's keys
// sorted again.
TEST(UndoHistoryFile, CompactAnswer) {
  EXPECT_EQ(compact({commit_entry()}),
            R"([{"id":"e1","kind":"commit","action":{"kind":"commit","targetHash":"8e21bd4"},)"
            R"("label":"undo commit","timestamp_ms":1718000000000}])");
  EXPECT_EQ(compact({}), "[]");
}

// Writer and reader are separate hand-written code, so this round trip is what shows that they
// agree. A change to the layout, the escaping or the number format on one side should fail here.
TEST(UndoHistoryFile, ReadsWhatItWrites) {
  std::vector<UndoHistoryEntry> entries;
  for (int k = 0; k < 25; ++k) {
    // The text member mixes a quote, a backslash, a tab, a line feed, a control character, a
    // two-byte and a four-byte UTF-8 character, so escaped and plain characters are both covered.
    // The timestamps alternate in sign: 0, -1, 2000, -3 and so on.
    entries.push_back(UndoHistoryEntry{"id-" + std::to_string(k), "reset",
                                       Json{{"kind", "reset"},
                                            {"targetHash", std::to_string(k)},
                                            {"mode", "soft"},
                                            {"text", "quote \" slash \\ tab \t nl \n \x01 é 𝄞"}},
                                       "undo reset", k % 2 ? -k : k * 1000});
  }
  // The minimum needs its own case: its digits without the sign, 9223372036854775808, do not fit
  // in a signed 64-bit integer.
  entries.push_back(
      UndoHistoryEntry{"min", "k", Json::array(), "l", std::numeric_limits<std::int64_t>::min()});
  // The maximum timestamp is paired with a small fraction as a bare action, which must read back
  // as exactly the same double.
  entries.push_back(
      UndoHistoryEntry{"max", "k", Json(1.5e-7), "l", std::numeric_limits<std::int64_t>::max()});
  auto read = read_history_text(history_file_text(entries));
  // Stops the test here on failure, since the next line dereferences the result.
  ASSERT_TRUE(read) << read.error();
  // The defaulted equality compares all five fields, the whole action included.
  EXPECT_EQ(*read, entries);
}

TEST(UndoHistoryFile, AcceptedForms) {
  struct Case {
    const char* text;
    std::vector<UndoHistoryEntry> expected;
  };
  // Several spellings below must decode to this one value: shuffled members and the plain array
  // form.
  const UndoHistoryEntry basic{"a", "k", Json(), "l", 5};
  // The skipped note member holds 1e999, which the error table shows being refused inside an
  // action. Skipped values are therefore held to looser number rules than decoded ones.
  const Case cases[] = {
      {"[]", {}},
      {" \t\r\n[]\n\r\t ", {}},
      // Members in any order; other members skipped whatever they hold, at any depth.
      {R"([{"timestamp_ms":5,"label":"l","note":{"deep":[[[[1e999]]]],"s":"\u0000"},)"
       R"("action":null,"kind":"k","id":"a"}])",
       {basic}},
      // The array form.
      {R"([["a","k",null,"l",5]])", {basic}},
      // Escapes in strings, including a surrogate pair.
      {R"([{"id":"\u0061","kind":"k","action":"\ud834\udd1e\n","label":"l","timestamp_ms":5}])",
       {UndoHistoryEntry{"a", "k", Json("𝄞\n"), "l", 5}}},
      // Inside action: keys come back sorted, a repeated key keeps its last value.
      {R"([{"id":"a","kind":"k","action":{"targetHash":"h","kind":"commit","kind":"reset"},)"
       R"("label":"l","timestamp_ms":-9223372036854775808}])",
       {UndoHistoryEntry{"a", "k", Json{{"kind", "reset"}, {"targetHash", "h"}}, "l",
                         std::numeric_limits<std::int64_t>::min()}}},
  };
  for (const auto& c : cases) {
    auto read = read_history_text(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
  // Comparing decoded values says nothing about the order in which keys are written, so this case
  // turns the result back into text and compares that.
  auto sorted = read_history_text(
      R"([{"id":"a","kind":"k","action":{"targetHash":"h","kind":"commit"},"label":"l","timestamp_ms":1}])");
  ASSERT_TRUE(sorted);
  EXPECT_EQ(
      compact(*sorted),
      R"([{"id":"a","kind":"k","action":{"kind":"commit","targetHash":"h"},"label":"l","timestamp_ms":1}])");
}

// For most errors the column is the number of bytes consumed on the line. In [{"id": 5}] the 5 is
// byte 9, hence column 9. In [{"id":[1]}] the inner bracket is byte 8 but is only peeked at, hence
// column 7. By the same count a lone {} is refused at column 0.
TEST(UndoHistoryFile, ReaderErrorsWithTheirPositions) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The columns also fix when a check runs. A duplicate id is refused at column 15, the closing
  // quote of the second key, before its colon or value is read. A missing field is refused at the
  // entry's closing brace, once all members have been seen.
  const Case cases[] = {
      // Wrong types: a scalar is read to its end, a container is only looked at.
      {R"([{"id": 5}])", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"([{"id":[1]}])", "invalid type: sequence, expected a string at line 1 column 7"},
      {R"([{"id":"a","kind":"k","action":1,"label":{},"timestamp_ms":1}])",
       "invalid type: map, expected a string at line 1 column 41"},
      {"[5]", "invalid type: integer `5`, expected struct UndoHistoryEntry at line 1 column 2"},
      {R"(["x"])",
       "invalid type: string \"x\", expected struct UndoHistoryEntry at line 1 column 4"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      // Duplicate and missing fields: the first missing one in field order.
      {R"([{"id":"a","id":"b"}])", "duplicate field `id` at line 1 column 15"},
      {R"([{"id":"a","kind":"k","action":null,"label":"l"}])",
       "missing field `timestamp_ms` at line 1 column 48"},
      {R"([{"id":"a","action":null,"timestamp_ms":1}])",
       "missing field `kind` at line 1 column 42"},
      {R"([{"id":"a","kind":"k","label":"l","timestamp_ms":1}])",
       "missing field `action` at line 1 column 51"},
      // The array form needs exactly five values.
      {R"([["a","k",null,"l"]])",
       "invalid length 4, expected struct UndoHistoryEntry with 5 elements at line 1 column 19"},
      {"[[]]",
       "invalid length 0, expected struct UndoHistoryEntry with 5 elements at line 1 column 3"},
      {R"([["a","k",null,"l",1,2]])", "trailing characters at line 1 column 22"},
      {R"([[5,"k",null,"l"]])", "invalid type: integer `5`, expected a string at line 1 column 3"},
      // timestamp_ms: an integer within the signed 64-bit range.
      {"[" + entry_with("1.5") + "]",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 66"},
      {"[" + entry_with("1e3") + "]",
       "invalid type: floating point `1000.0`, expected i64 at line 1 column 66"},
      {"[" + entry_with("9223372036854775808") + "]",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 82"},
      {"[" + entry_with("-9223372036854775809") + "]",
       "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 83"},
      {"[" + entry_with("\"1\"") + "]",
       "invalid type: string \"1\", expected i64 at line 1 column 66"},
      {"[" + entry_with("true") + "]",
       "invalid type: boolean `true`, expected i64 at line 1 column 67"},
      // Structure.
      {"[] x", "trailing characters at line 1 column 4"},
      {"[]]", "trailing characters at line 1 column 3"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {R"([{"id":"a")", "EOF while parsing an object at line 1 column 10"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"([{"id":"a",}])", "trailing comma at line 1 column 12"},
      {"[" + entry_with("1") + ",]", "trailing comma at line 1 column 67"},
      {R"([{"id" "a"}])", "expected `:` at line 1 column 8"},
      {R"([{id:"a"}])", "key must be a string at line 1 column 3"},
      {R"([{"id":"a" "kind":"k"}])", "expected `,` or `}` at line 1 column 12"},
      {R"([{"id":"a\q"}])", "invalid escape at line 1 column 11"},
      {R"([{"id":"\udc00"}])", "lone leading surrogate in hex escape at line 1 column 14"},
      {"[{\"id\":\"a\tb\"}]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
      {R"([{"id":"a","action":01}])", "invalid number at line 1 column 22"},
      {R"([{"id":"a","action":1e999}])", "number out of range at line 1 column 25"},
      {R"([{"id":"a","action":nul}])", "expected ident at line 1 column 24"},
      {R"([{"id":"a","x":[1,}])", "expected value at line 1 column 19"},
      // Lines count from 1; a column counts bytes.
      {"[\n  {\n    \"id\": true\n  }\n]",
       "invalid type: boolean `true`, expected a string at line 3 column 14"},
      {"[\n  {\n    \"id\": \"é\"\n  }\n]", "missing field `kind` at line 4 column 3"},
  };
  for (const auto& c : cases) {
    auto read = read_history_text(c.text);
    // Must be an assertion that stops the test, because the error text is only there to read when
    // the call failed.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

// Ties kMaxActionNesting to the reader's own limit: if either moves alone, a saved list could fail
// to load.
TEST(UndoHistoryFile, RecursionLimit) {
  // The outer array is level 1 and the entry level 2: action nests from level 3 on.
  auto with_action_depth = [](int levels) {
    // Equal runs of opening and closing brackets give an array nested exactly that many levels.
    return R"([{"id":"a","kind":"k","action":)" + std::string(levels, '[') +
           std::string(levels, ']') + R"(,"label":"l","timestamp_ms":1}])";
  };
  // 125 brackets reach level 127 of the whole text, the last one accepted; one more makes 128.
  EXPECT_TRUE(read_history_text(with_action_depth(125)));
  auto refused = read_history_text(with_action_depth(126));
  ASSERT_FALSE(refused);
  // The 128th opening bracket is the 126th of action, which starts at column 32.
  EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 157");
  // Skipped members are not limited.
  EXPECT_TRUE(
      read_history_text(R"([{"x":)" + std::string(500, '[') + std::string(500, ']') +
                        R"(,"id":"a","kind":"k","action":1,"label":"l","timestamp_ms":1}])"));
}

// Mixes the object form and the array form in one list, with an unknown note member that must
// vanish. The second timestamp is the signed maximum, which arrives as a plain positive number and
// must still pass the range check.
TEST(UndoHistoryArgument, DecodesBothForms) {
  auto decoded = entries_from_json(Json::parse(
      R"([{"id":"a","kind":"k","action":{"target":"t","kind":"commit"},"label":"l","timestamp_ms":-5,"note":"x"},)"
      R"(["b","k",null,"l",9223372036854775807]])"));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(
      compact(*decoded),
      R"([{"id":"a","kind":"k","action":{"kind":"commit","target":"t"},"label":"l","timestamp_ms":-5},)"
      R"({"id":"b","kind":"k","action":null,"label":"l","timestamp_ms":9223372036854775807}])");
  // An empty array is a valid argument and not an error, so the page can save an empty list.
  EXPECT_TRUE(entries_from_json(Json::array()));
}

// The order of checks decides which of several faults is reported, so some inputs here hold more
// than one. These details differ from the file reader's: six elements give "invalid length 6"
// here, but "trailing characters" there.
TEST(UndoHistoryArgument, RefusalDetails) {
  struct Case {
    const char* json;
    const char* detail;
  };
  // Parsed objects are walked in ascending key order: action, id, kind, label, timestamp_ms. So
  // where both kind and timestamp_ms are wrong, kind is the one reported. Absent members come up
  // only after every present one has decoded.
  const Case cases[] = {
      {"null", "invalid type: null, expected a sequence"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence"},
      {R"(["x"])", "invalid type: string \"x\", expected struct UndoHistoryEntry"},
      {R"([{"id":"a","kind":"k","action":null,"timestamp_ms":1}])", "missing field `label`"},
      {R"([{"timestamp_ms":1}])", "missing field `id`"},
      // Members are looked at in key order: a wrong id is reported before an absent label.
      {R"([{"id":5,"kind":"k","action":null,"timestamp_ms":1}])",
       "invalid type: integer `5`, expected a string"},
      {R"([{"id":"a","kind":true,"action":null,"label":"l","timestamp_ms":"x"}])",
       "invalid type: boolean `true`, expected a string"},
      {R"([["a","k",null,"l"]])",
       "invalid length 4, expected struct UndoHistoryEntry with 5 elements"},
      {R"([["a","k",null,"l",1,2]])", "invalid length 6, expected fewer elements in array"},
      {R"([["a",1,null]])", "invalid type: integer `1`, expected a string"},
      {R"([["a","k",null,"l",9223372036854775808]])",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"([["a","k",null,"l",1.5]])", "invalid type: floating point `1.5`, expected i64"},
      {R"([["a","k",null,"l",1e3]])", "invalid type: floating point `1000.0`, expected i64"},
      {R"([["a","k",null,"l","1"]])", "invalid type: string \"1\", expected i64"},
  };
  for (const auto& c : cases) {
    // Each input has to be well-formed JSON, since the parse happens before the decoder under test
    // is reached.
    auto decoded = entries_from_json(Json::parse(c.json));
    ASSERT_FALSE(decoded) << c.json;
    EXPECT_EQ(decoded.error(), c.detail) << c.json;
  }
}

}  // namespace
}  // namespace quarvel
