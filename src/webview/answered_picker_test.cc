/*
 * Runs the file-answered picker against a fake desktop that records what reaches it. The fixture
 * writes the answers file into a folder of its own, calls pick and returns what the callback
 * received. The tests compare that answer with the fake's records, so a call that goes to the
 * wrong side shows in one or the other.
 */
#include "webview/answered_picker.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class FakeDesktop final : public Desktop {
 public:
  void pick(const PickOptions&, PickDone done) override {
    ++picks;
    // A path that no answers file here holds, so an answer from this dialog cannot pass for one
    // from the file.
    done(std::vector<std::string>{"/from/the/real/dialog"});
  }
  Status open_uri(const std::string& uri) override {
    opened = uri;
    return ok_status();
  }
  void message(const MessageOptions& options, MessageDone done) override {
    shown = options.message;
    done(false);
  }
  Status open_path(const std::string&) override { return ok_status(); }
  Status restart() override { return make_error("cannot restart here"); }
  void exit(int code) override { exited = code; }
  int picks = 0;
  std::string opened;
  std::string shown;
  int exited = -1;
};

class AnsweredPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarvel-picks-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // next pick; opening it drops what an earlier write left.
  void write(const std::string& text) { std::ofstream(file()) << text; }
  fs::path file() const { return dir_ / "picks"; }

  std::optional<std::vector<std::string>> pick(AnsweredPicker& picker, bool multiple = false) {
    // Neither nullopt nor a path from a file: if the callback did not run, this value would come
    // back and fail the comparison.
    std::optional<std::vector<std::string>> answer{std::vector<std::string>{"unanswered"}};
    PickOptions options;
    options.directory = true;
    options.multiple = multiple;
    picker.pick(options, [&](std::optional<std::vector<std::string>> chosen) {
      answer = std::move(chosen);
    });
    return answer;
  }

  fs::path dir_;
};

TEST_F(AnsweredPickerTest, ReadsTheAnswerAtEachPickAndNeverShowsTheRealDialog) {
  FakeDesktop real;
  AnsweredPicker picker(real, file());
  EXPECT_EQ(pick(picker), std::nullopt);  // no file yet: cancelled

  write("/srv/a folder\r\n/srv/other\n");
  EXPECT_EQ(pick(picker), (std::vector<std::string>{"/srv/a folder"}));
  EXPECT_EQ(pick(picker, true), (std::vector<std::string>{"/srv/a folder", "/srv/other"}));

  // The file exists but holds only empty lines, which counts as cancelled just like a missing
  // file.
  write("\n\n");
  EXPECT_EQ(pick(picker), std::nullopt);
  EXPECT_EQ(real.picks, 0);
}

TEST_F(AnsweredPickerTest, HandsEveryOtherServiceToTheRealDesktop) {
  FakeDesktop real;
  AnsweredPicker picker(real, file());
  ASSERT_TRUE(picker.open_uri("https://example.invalid/"));
  EXPECT_EQ(real.opened, "https://example.invalid/");
  picker.exit(3);
  EXPECT_EQ(real.exited, 3);
  std::optional<bool> answer;
  picker.message(MessageOptions{"sure?", std::nullopt, "info", true},
                 [&](bool ok) { answer = ok; });
  EXPECT_EQ(real.shown, "sure?");
  // The optional is set only if the callback travelled through to the fake, which answers false.
  EXPECT_EQ(answer, false);
  EXPECT_EQ(picker.restart().error(), "cannot restart here");
}

}  // namespace
}  // namespace quarvel
