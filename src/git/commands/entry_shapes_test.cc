/*
 * Runs row_entry on one row that holds each argument kind of entry_shapes.h and checks what comes
 * back. A call goes from JSON arguments through the entry to a body that dumps its values as JSON,
 * and the responder hands the answer to the waiting test through a promise. Accepted calls show
 * the values in row order, and refused ones show the error text.
 */
#include "git/commands/entry_shapes.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

struct Answer {
  bool resolved = false;
  std::string text;
};

// Runs one call of the entry and waits for its answer.
template <class Entry>
Answer answer_of(const Json& args, Entry entry) {
  Runtime rt(1);
  // Shared with the responder's lambda, so the promise lives as long as the responder does,
  // whichever thread answers.
  auto answered = std::make_shared<std::promise<Answer>>();
  CommandCall call{"row_command", args, false,
                   CommandResponder([answered](bool resolved, std::string text) {
                     // A promise takes one value: a second answer to the same call would throw
                     // std::future_error here.
                     answered->set_value({resolved, std::move(text)});
                   })};
  auto future = answered->get_future();
  entry(std::move(call), rt);
  EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  return future.get();
}

// The order matters to the refusal cases: `limit` comes before `staged`, so it is the one named
// when both are wrong.
constexpr ArgRow kEveryKind{TextArg{"repoPath"}, OptionalTextArg{"message"},   U64Arg{"limit"},
                            U64ListArg{"lines"}, OptionalTextListArg{"paths"}, BoolArg{"staged"}};

void every_kind_entry(CommandCall call, Runtime& rt) {
  row_entry(std::move(call), rt, kEveryKind,
            [](const std::string& repo, const std::optional<std::string>& message,
               std::uint64_t limit, const std::vector<std::uint64_t>& lines,
               const std::optional<std::vector<std::string>>& paths, bool staged) {
              // An absent optional is written as null, so every value keeps its position in the
              // array.
              Json seen = Json::array({repo, message ? Json(*message) : Json(nullptr), limit, lines,
                                       paths ? Json(*paths) : Json(nullptr), staged});
              return seen.dump();
            });
}

TEST(RowEntry, HandsTheBodyEachKeyOfTheRowInItsOrder) {
  // `message` and `paths` are left out, and `x` is no key of the row, so row_entry doesn't ask for
  // it.
  const Answer all = answer_of(
      Json{{"repoPath", "/r"}, {"limit", 3}, {"lines", {0, 0, 2}}, {"staged", true}, {"x", 1}},
      every_kind_entry);
  EXPECT_TRUE(all.resolved) << all.text;
  EXPECT_EQ(Json::parse(all.text), R"(["/r",null,3,[0,0,2],null,true])");
}

TEST(RowEntry, RefusesTheFirstWrongKeyOfTheRow) {
  struct Case {
    Json args;
    std::string refusal;
  };
  // row_entry calls read for the whole row before it looks at args.ok(), so these texts rely on
  // ArgReader keeping the first failure. In the second case `message` is 7 and `limit` is "3", and
  // `message` is named.
  const Case cases[] = {
      // Both limit and staged are wrong: only the one first in the row is named.
      {Json{{"repoPath", "/r"}, {"limit", -1}, {"lines", Json::array()}, {"staged", 1}},
       "invalid args `limit` for command `row_command`: invalid value: integer `-1`, expected u64"},
      {Json{{"repoPath", "/r"}, {"message", 7}, {"limit", "3"}},
       "invalid args `message` for command `row_command`: invalid type: integer `7`, expected a "
       "string"},
      {Json{{"repoPath", "/r"}, {"limit", 0}, {"lines", Json::object()}},
       "invalid args `lines` for command `row_command`: invalid type: map, expected a sequence"},
      {Json{{"repoPath", "/r"},
            {"limit", 0},
            {"lines", Json::array()},
            {"paths", Json::array({"a", 1})}},
       "invalid args `paths` for command `row_command`: invalid type: integer `1`, expected a "
       "string"},
      {Json{{"repoPath", "/r"}, {"limit", 0}, {"lines", Json::array()}, {"staged", "true"}},
       "invalid args `staged` for command `row_command`: invalid type: string \"true\", expected "
       "a boolean"},
      {Json::array(),
       "invalid args `repoPath` for command `row_command`: command row_command missing required "
       "key repoPath"},
  };
  for (const auto& c : cases) {
    const Answer refused = answer_of(c.args, every_kind_entry);
    EXPECT_FALSE(refused.resolved) << c.args.dump();
    EXPECT_EQ(refused.text, c.refusal) << c.args.dump();
  }
}

}  // namespace
}  // namespace quarvel
