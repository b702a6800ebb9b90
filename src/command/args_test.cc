/*
 * Checks ArgReader by its visible results: the decoded values, or the exact rejection text. Each
 * case pairs a row of keys and kinds with JSON arguments; decode reads the row in order through
 * one reader and returns a single string, which the tests compare with the expected one. Because
 * success and failure share that string, one table holds both. A second test sets the bytes flag,
 * which has to be refused before any key is looked up.
 */
#include "command/args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// One value for each typed read that decode can call. A new kind needs a branch in the switch
// there, or its arguments would add nothing to the result.
enum class Kind { text, optional_text, u64, u64_list, optional_text_list, boolean };

// One argument of a row: the key to look up and the read to use for it. The position in the row
// matters, since it decides which failure is reported.
struct Arg {
  const char* key;
  Kind kind;
};

// Decodes a row the way an entry does and gives either the rejection text or the decoded values,
// written as JSON ("none" for an optional argument without a value).
std::string decode(const std::string& command, const std::vector<Arg>& row, const Json& args,
                   bool bytes = false) {
  // The responder's callback does nothing, as no answer is sent in these tests. The call is a
  // named local declared before the reader because ArgReader keeps a reference to it.
  CommandCall call{command, args, bytes, CommandResponder([](bool, std::string) {})};
  ArgReader reader(call);
  // Starts as an explicit array so that a row without arguments dumps as "[]"; a default Json
  // would dump as "null".
  Json values = Json::array();
  // The loop goes on after a failed read on purpose of the result: the later reads must return
  // empty and leave the first error alone. With both repoPath and message set to 5, the text must
  // still name repoPath.
  for (const auto& arg : row) {
    switch (arg.kind) {
      case Kind::text:
        if (auto v = reader.text(arg.key)) values.push_back(*v);
        break;
      case Kind::optional_text:
        // The outer optional tells whether decoding worked, the inner one whether there was a
        // value. An empty text is a value and gives "", while a missing key or null gives "none".
        // A case passing the text "none" itself could not be told from an absent one.
        if (auto v = reader.optional_text(arg.key)) values.push_back(*v ? Json(**v) : Json("none"));
        break;
      case Kind::u64:
        // The value goes in as an unsigned 64-bit number, so the largest one,
        // 18446744073709551615, is dumped digit for digit.
        if (auto v = reader.u64(arg.key)) values.push_back(*v);
        break;
      case Kind::u64_list:
        // The whole vector becomes one nested array, not several values: lines [0,0,3] after "/r",
        // "a" and 0 gives ["/r","a",0,[0,0,3]]. Repeats and order are kept.
        if (auto v = reader.u64_list(arg.key)) values.push_back(*v);
        break;
      case Kind::optional_text_list:
        // Three outcomes stay distinct: a failure adds nothing, an absent list adds "none", and an
        // empty list adds [].
        if (auto v = reader.optional_text_list(arg.key)) {
          values.push_back(*v ? Json(**v) : Json("none"));
        }
        break;
      case Kind::boolean:
        if (auto v = reader.boolean(arg.key)) values.push_back(*v);
        break;
    }
  }
  // Asked before the values are used, because a row that fails halfway has already collected some:
  // with a good repoPath and a bad limit, values holds ["/r"] and must not be returned.
  if (!reader.ok()) return reader.error();
  // dump without an indent writes no spaces, so the expected texts have none between values
  // either.
  return values.dump();
}

// One line of the table. The arguments are kept as JSON text so that the parser picks each
// number's type, which the rejection texts depend on: 0 becomes unsigned, -1 signed, 30.0 floating
// point, and 18446744073709551616, one past the unsigned range, floating point too.
struct Case {
  std::string command;
  std::vector<Arg> row;
  std::string args;  // JSON text
  std::string expected;
};

// The shortest row, used where only the value or the shape of the arguments matters.
const std::vector<Arg> kStatus = {{"repoPath", Kind::text}};
// Two required texts, so a case can break both and show that the row's order, not the order in the
// JSON, picks the one reported.
const std::vector<Arg> kCommit = {{"repoPath", Kind::text}, {"message", Kind::text}};
const std::vector<Arg> kGraph = {{"repoPath", Kind::text}, {"limit", Kind::u64}};
// The list comes last, so its cases need three good values before it and also show that these do
// not affect its error.
const std::vector<Arg> kLines = {{"repoPath", Kind::text},
                                 {"path", Kind::text},
                                 {"hunkIndex", Kind::u64},
                                 {"lines", Kind::u64_list}};
// One required key followed by both optional kinds: with repoPath alone the row must succeed,
// giving "none" twice.
const std::vector<Arg> kStash = {{"repoPath", Kind::text},
                                 {"message", Kind::optional_text},
                                 {"paths", Kind::optional_text_list}};
const std::vector<Arg> kDiff = {
    {"repoPath", Kind::text}, {"path", Kind::text}, {"staged", Kind::boolean}};
const std::vector<Arg> kInit = {{"path", Kind::text}, {"remoteUrl", Kind::optional_text}};

// Builds the wrapping that ArgReader::fail puts around a detail. It is written out again here
// instead of shared, so a change to the wording in fail makes the cases differ. Details that start
// with "invalid value" go through it as well; the missing-key cases spell out their whole text.
std::string type_error(const std::string& key, const std::string& command,
                       const std::string& detail) {
  return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

TEST(ArgReader, DecodesEveryKindAndRejectsWithTheExactTexts) {
  const Case cases[] = {
      // Text.
      {"status", kStatus, R"({"repoPath":"/r"})", R"(["/r"])"},
      {"status", kStatus, R"({"repoPath":""})", R"([""])"},
      {"status", kStatus, R"({})",
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath"},
      {"commit", kCommit, R"({"repoPath":null,"message":"m"})",
       type_error("repoPath", "commit", "invalid type: null, expected a string")},
      {"status", kStatus, R"({"repoPath":5})",
       type_error("repoPath", "status", "invalid type: integer `5`, expected a string")},
      {"status", kStatus, R"({"repoPath":-5})",
       type_error("repoPath", "status", "invalid type: integer `-5`, expected a string")},
      {"status", kStatus, R"({"repoPath":true})",
       type_error("repoPath", "status", "invalid type: boolean `true`, expected a string")},
      {"status", kStatus, R"({"repoPath":false})",
       type_error("repoPath", "status", "invalid type: boolean `false`, expected a string")},
      {"status", kStatus, R"({"repoPath":["/r"]})",
       type_error("repoPath", "status", "invalid type: sequence, expected a string")},
      {"status", kStatus, R"({"repoPath":{"a":1}})",
       type_error("repoPath", "status", "invalid type: map, expected a string")},
      {"status", kStatus, R"({"repoPath":0.5})",
       type_error("repoPath", "status", "invalid type: floating point `0.5`, expected a string")},
      // Keys match exactly; other keys are not read.
      {"status", kStatus, R"({"repopath":"/r","repo_path":"/r","RepoPath":"/r"})",
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath"},
      {"status", kStatus, R"({"extra":1,"repoPath":"/r","more":[null]})", R"(["/r"])"},

      // Unsigned integer.
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":0})", R"(["/r",0])"},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":18446744073709551615})",
       R"(["/r",18446744073709551615])"},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":-1})",
       type_error("limit", "commit_graph", "invalid value: integer `-1`, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":-9223372036854775808})",
       type_error("limit", "commit_graph",
                  "invalid value: integer `-9223372036854775808`, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":2.5})",
       type_error("limit", "commit_graph", "invalid type: floating point `2.5`, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":30.0})",
       type_error("limit", "commit_graph", "invalid type: floating point `30.0`, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":1e2})",
       type_error("limit", "commit_graph", "invalid type: floating point `100.0`, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":18446744073709551616})",
       type_error("limit", "commit_graph",
                  "invalid type: floating point `18446744073709552000.0`, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":"30"})",
       type_error("limit", "commit_graph", "invalid type: string \"30\", expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r","limit":null})",
       type_error("limit", "commit_graph", "invalid type: null, expected u64")},
      {"commit_graph", kGraph, R"({"repoPath":"/r"})",
       "invalid args `limit` for command `commit_graph`: command commit_graph missing required "
       "key limit"},

      // List of unsigned integers.
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":1,"lines":[]})",
       R"(["/r","a",1,[]])"},
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":[0,0,3]})",
       R"(["/r","a",0,[0,0,3]])"},
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":{}})",
       type_error("lines", "stage_hunk_lines", "invalid type: map, expected a sequence")},
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":null})",
       type_error("lines", "stage_hunk_lines", "invalid type: null, expected a sequence")},
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":3})",
       type_error("lines", "stage_hunk_lines", "invalid type: integer `3`, expected a sequence")},
      {"stage_hunk_lines", kLines,
       R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":[1,-2,"x"]})",
       type_error("lines", "stage_hunk_lines", "invalid value: integer `-2`, expected u64")},
      {"stage_hunk_lines", kLines,
       R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":[1,"x",-2]})",
       type_error("lines", "stage_hunk_lines", "invalid type: string \"x\", expected u64")},
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":[1,0.5]})",
       type_error("lines", "stage_hunk_lines", "invalid type: floating point `0.5`, expected u64")},
      {"stage_hunk_lines", kLines, R"({"repoPath":"/r","path":"a","hunkIndex":0,"lines":[[1]]})",
       type_error("lines", "stage_hunk_lines", "invalid type: sequence, expected u64")},

      // Optional text and optional list of texts.
      {"stash", kStash, R"({"repoPath":"/r"})", R"(["/r","none","none"])"},
      {"stash", kStash, R"({"repoPath":"/r","message":null,"paths":null})",
       R"(["/r","none","none"])"},
      {"stash", kStash, R"({"repoPath":"/r","message":"","paths":[]})", R"(["/r","",[]])"},
      {"stash", kStash, R"({"repoPath":"/r","message":"wip","paths":["a b","c"]})",
       R"(["/r","wip",["a b","c"]])"},
      {"stash", kStash, R"({"repoPath":"/r","message":7})",
       type_error("message", "stash", "invalid type: integer `7`, expected a string")},
      {"stash", kStash, R"({"repoPath":"/r","paths":[1]})",
       type_error("paths", "stash", "invalid type: integer `1`, expected a string")},
      {"stash", kStash, R"({"repoPath":"/r","paths":["a",null]})",
       type_error("paths", "stash", "invalid type: null, expected a string")},
      {"stash", kStash, R"({"repoPath":"/r","paths":"a"})",
       type_error("paths", "stash", "invalid type: string \"a\", expected a sequence")},
      {"stash", kStash, R"({"repoPath":"/r","paths":{"0":"a"}})",
       type_error("paths", "stash", "invalid type: map, expected a sequence")},
      {"init_repo", kInit, R"({"path":"/r"})", R"(["/r","none"])"},
      {"init_repo", kInit, R"({"path":"/r","remoteUrl":null})", R"(["/r","none"])"},

      // Boolean.
      {"file_diff", kDiff, R"({"repoPath":"/r","path":"a","staged":true})", R"(["/r","a",true])"},
      {"file_diff", kDiff, R"({"repoPath":"/r","path":"a","staged":false})", R"(["/r","a",false])"},
      {"file_diff", kDiff, R"({"repoPath":"/r","path":"a","staged":1})",
       type_error("staged", "file_diff", "invalid type: integer `1`, expected a boolean")},
      {"file_diff", kDiff, R"({"repoPath":"/r","path":"a","staged":"true"})",
       type_error("staged", "file_diff", "invalid type: string \"true\", expected a boolean")},
      {"file_diff", kDiff, R"({"repoPath":"/r","path":"a","staged":null})",
       type_error("staged", "file_diff", "invalid type: null, expected a boolean")},

      // The found string is quoted with escapes for quotes, backslashes and control characters.
      {"status",
       {{"repoPath", Kind::u64}},
       R"({"repoPath":"a\"b\\c\n\u0001é"})",
       type_error("repoPath", "status",
                  "invalid type: string \"a\\\"b\\\\c\\n\\u{1}é\", expected u64")},

      // A text holding NUL is refused, in every text kind: it would be cut at the NUL.
      {"switch_branch",
       {{"repoPath", Kind::text}, {"branch", Kind::text}},
       R"({"repoPath":"/r","branch":"feature\u0000junk"})",
       type_error("branch", "switch_branch",
                  "invalid value: string \"feature\\0junk\", expected a text without NUL "
                  "characters")},
      {"stash", kStash, R"({"repoPath":"/r","message":"a\u0000"})",
       type_error("message", "stash",
                  "invalid value: string \"a\\0\", expected a text without NUL characters")},
      {"stash", kStash, R"({"repoPath":"/r","paths":["a","b\u0000c"]})",
       type_error("paths", "stash",
                  "invalid value: string \"b\\0c\", expected a text without NUL characters")},

      // The first failing key in the row's order is the one reported.
      {"commit", kCommit, R"({"message":5,"repoPath":5})",
       type_error("repoPath", "commit", "invalid type: integer `5`, expected a string")},
      {"commit", kCommit, R"({"message":5})",
       "invalid args `repoPath` for command `commit`: command commit missing required key "
       "repoPath"},
      {"file_diff", kDiff, R"({"repoPath":"/r","staged":1})",
       "invalid args `path` for command `file_diff`: command file_diff missing required key path"},

      // Arguments that are not an object: every key is absent.
      {"status", kStatus, R"([])",
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath"},
      {"status", kStatus, R"(["/r"])",
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath"},
      {"status", kStatus, R"(null)",
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath"},
      {"status", kStatus, R"("/r")",
       "invalid args `repoPath` for command `status`: command status missing required key "
       "repoPath"},
      {"check_git_available", {}, R"([1,2])", "[]"},
      {"stash",
       {{"message", Kind::optional_text}, {"paths", Kind::optional_text_list}},
       R"(42)",
       R"(["none","none"])"},
  };
  // Each case gets its own call and reader inside decode, so a failure recorded in one cannot
  // reach the next. Args text that is not valid JSON makes parse throw, which ends the test
  // instead of counting as one mismatch.
  for (const auto& c : cases) {
    // EXPECT lets the remaining cases run after a mismatch. The command and arguments are printed
    // because many cases share a command name.
    EXPECT_EQ(decode(c.command, c.row, Json::parse(c.args)), c.expected)
        << c.command << " " << c.args;
  }
}

// The bytes flag is checked separately in require and in optional, and the rows reach both: text
// and u64 through the first, the two optional kinds through the second. An optional argument must
// be refused too, not read as absent.
TEST(ArgReader, RefusesABytesPayloadForEveryArgumentKind) {
  // Each row is paired with the key its error must name. The last one has two arguments and
  // expects limit, the first, because the read of repoPath after it does nothing.
  const std::pair<std::vector<Arg>, std::string> cases[] = {
      {kStatus, "repoPath"},
      {{{"message", Kind::optional_text}}, "message"},
      {{{"paths", Kind::optional_text_list}}, "paths"},
      {{{"limit", Kind::u64}, {"repoPath", Kind::text}}, "limit"},
  };
  for (const auto& [row, key] : cases) {
    // The arguments are an empty object, so without the bytes flag the row with message alone
    // would succeed as ["none"]. The key appears twice in the text, once from the wrapping in fail
    // and once from the detail.
    EXPECT_EQ(decode("stash", row, Json::object(), true),
              "invalid args `" + key +
                  "` for command `stash`: command stash expected a value for "
                  "key " +
                  key + " but the IPC call used a bytes payload");
  }
  // A command without arguments never looks.
  EXPECT_EQ(decode("check_git_available", {}, Json::object(), true), "[]");
}

}  // namespace
}  // namespace quarvel
