#include "webview/held_answers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "json/json_out.h"
#include "support/parts_reply.h"

namespace quarvel::webview {
namespace {

using quarvel::testing::read_reply;
using quarvel::testing::utf16;

// A text shaped like the graph's answer of `rows` commits: the commits, then the edges between them,
// then a few closing members, so a longer window adds rows at the end of both lists. `author` is put
// in every commit.
std::string graph_answer(int rows, const std::string& author = "Dev E") {
  std::string commits;
  std::string edges;
  for (int i = 0; i < rows; ++i) {
    const std::string hash = "c0ffee" + std::to_string(1000000 + i) + "0123456789abcdef0123456789";
    if (i > 0) commits += ',';
    commits += R"({"hash":")" + hash + R"(","author":")" + author + R"(","message":"change )" +
               std::to_string(i) + R"(","row":)" + std::to_string(i) + "}";
    if (i > 0) edges += ',';
    edges += R"({"from":")" + hash + R"(","from_row":)" + std::to_string(i) + R"(,"to_row":)" +
             std::to_string(i + 1) + "}";
  }
  return R"({"commits":[)" + commits + R"(],"edges":[)" + edges + R"(],"lane_count":3})";
}

std::string filler(std::size_t bytes, char c = 'x') { return std::string(bytes, c); }

struct Sent {
  std::string id;
  std::size_t reply_bytes = 0;
};

// Sends `answer` to a client holding `held` (the text of the answer named `held_id`), and checks
// that what the client makes of the reply is the answer.
Sent send(HeldAnswers& answers, const std::string& held_id, const std::string& held,
          const std::string& answer, const std::string& command = "commit_graph") {
  const std::string reply = answers.reply(command, held_id, answer);
  auto read = read_reply(reply, utf16(held));
  EXPECT_TRUE(read.has_value()) << reply.substr(0, 200);
  if (!read) return {};
  EXPECT_TRUE(read->text == utf16(answer)) << "the reply does not make up the answer";
  return {read->id, reply.size()};
}

TEST(HeldAnswers, AnswersInPartsMakeUpTheAnswerExactly) {
  const std::string big = filler(100000);
  struct Case {
    const char* name;
    std::string held;
    std::string answer;
    bool mostly_shared;  // the reply leaves out most of the answer
  };
  const Case cases[] = {
      {"a longer window of the graph", graph_answer(500), graph_answer(530), true},
      {"the same with authors outside ASCII", graph_answer(500, "Zoë 日本 😀"),
       graph_answer(530, "Zoë 日本 😀"), true},
      {"a change right after a two-byte character", big + "é" + "a" + big, big + "é" + "b" + big,
       true},
      // U+1F600 and U+1F601 share their first three bytes: the shared run must end before them.
      {"a four-byte character changed into its neighbour", big + "😀" + big, big + "😁" + big, true},
      {"a character outside the BMP before the change", "😀" + big + "a" + big,
       "😀" + big + "b" + big, true},
      {"something put in at the start", graph_answer(400), "[0]" + graph_answer(400), true},
      {"something taken out of the middle", big + filler(5000, 'y') + big, big + big, true},
      {"characters outside ASCII taken out", big + "Zoë 日本 😀" + big, big + big, true},
      {"an answer shorter than the held one", graph_answer(900), graph_answer(450), true},
      {"the same answer again", graph_answer(400), graph_answer(400), true},
      {"an answer with nothing in common", filler(80000, 'a'), filler(80000, 'b'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldAnswers answers;
    const Sent first = send(answers, "", "", c.held);
    ASSERT_FALSE(first.id.empty());
    const Sent second = send(answers, first.id, c.held, c.answer);
    EXPECT_FALSE(second.id.empty());
    EXPECT_NE(second.id, first.id);
    if (c.mostly_shared) {
      EXPECT_LT(second.reply_bytes, c.answer.size() / 4);
    } else {
      EXPECT_GT(second.reply_bytes, c.answer.size());
    }
  }
}

TEST(HeldAnswers, SendsSmallAnswersAsTheyAreAndUnknownNamesWhole) {
  HeldAnswers answers;
  const std::string small = graph_answer(10);
  ASSERT_LT(small.size(), HeldAnswers::kSmallestHeld);
  EXPECT_EQ(answers.reply("commit_graph", "", small), small);
  const std::string large = graph_answer(500);
  const Sent first = send(answers, "", "", large);
  EXPECT_EQ(answers.reply("commit_graph", first.id, small), small);
  // A name never given, or given for another command, is as good as none: the answer goes whole.
  for (const std::string& name : {std::string("no such name"), first.id}) {
    const std::string command = name == first.id ? "status" : "commit_graph";
    const std::string reply = answers.reply(command, name, large);
    auto read = read_reply(reply, u"");
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_TRUE(read->text == utf16(large));
  }
}

TEST(HeldAnswers, KeepsEachCommandsLastTwoAnswers) {
  HeldAnswers answers;
  const std::string one = graph_answer(400), two = graph_answer(430), three = graph_answer(460);
  const Sent first = send(answers, "", "", one);
  const Sent second = send(answers, first.id, one, two);
  // Another command's answers do not push this one's out.
  send(answers, "", "", graph_answer(400), "status");
  send(answers, "", "", graph_answer(400), "status");
  send(answers, "", "", graph_answer(400), "status");
  const Sent third = send(answers, second.id, two, three);
  EXPECT_LT(third.reply_bytes, three.size() / 4);
  // A call that named the second while the third was on its way still gets parts.
  const Sent overtaken = send(answers, second.id, two, three);
  EXPECT_LT(overtaken.reply_bytes, three.size() / 4);
  // The first is gone: a call naming it gets the answer whole.
  const Sent late = send(answers, first.id, one, three);
  EXPECT_GT(late.reply_bytes, three.size());
}

TEST(HeldAnswers, KeepsNoMoreThanItsBytesButAlwaysTheNewest) {
  HeldAnswers answers;
  const std::string answer = filler(HeldAnswers::kSmallestHeld);
  const std::size_t fill = HeldAnswers::kKeptBytes / answer.size() + 1;
  const Sent oldest = send(answers, "", "", answer, "command 0");
  for (std::size_t i = 1; i < fill; ++i) answers.reply("command " + std::to_string(i), "", answer);
  EXPECT_GT(send(answers, oldest.id, answer, answer, "command 0").reply_bytes, answer.size());
  const Sent newest = send(answers, "", "", answer, "last command");
  EXPECT_LT(send(answers, newest.id, answer, answer, "last command").reply_bytes, 100u);

  // Alone larger than the bound, and kept all the same. (Too large to read back cheaply: the
  // reply's size says it came in parts.)
  const std::string huge = filler(HeldAnswers::kKeptBytes + 1);
  const std::string whole = answers.reply("huge", "", huge);
  const std::string head = whole.substr(1, whole.find('\n') - 1);
  const std::string id = Json::parse(head).at("id").get<std::string>();
  EXPECT_LT(answers.reply("huge", id, huge).size(), 100u);
}

TEST(HeldAnswers, AnswersCallsFromManyThreadsAtOnce) {
  // Worker threads answer the calls: each keeps a text others may be reading, naming and dropping.
  HeldAnswers answers;
  std::vector<std::thread> threads;
  std::atomic<int> read_back{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&answers, &read_back, t] {
      std::string held_id, held;
      for (int i = 0; i < 40; ++i) {
        const std::string answer = graph_answer(300 + 10 * i + t);
        const std::string reply = answers.reply("commit_graph", held_id, answer);
        auto read = read_reply(reply, utf16(held));
        if (!read || read->text != utf16(answer)) return;
        held_id = read->id;
        held = answer;
        ++read_back;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(read_back.load(), 4 * 40);
}

TEST(HeldAnswers, CountsUtf16Units) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},  {"plain ascii text, longer than eight bytes", 41}, {"é", 1}, {"日本", 2},
      {"😀", 2}, {"ascii first, then é and 😀 and 日", 32},
  };
  for (const auto& [text, units] : cases) {
    EXPECT_EQ(utf16_units(text), units) << text;
    EXPECT_EQ(utf16_units(text), utf16(text).size()) << text;
  }
}

}  // namespace
}  // namespace quarvel::webview
