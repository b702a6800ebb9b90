/*
 * Follows the tour marker from choosing its folder, through its first creation, to the errors when
 * that folder cannot be made. The tests build AppHandle from given folders instead of the
 * environment, so they work inside temporary directories. Checking and marking both resolve the
 * path first, which creates the folder, and so they share the same failures. The last test sends
 * the two commands through the dispatcher and shows that the answer arrives before invoke_handler
 * returns.
 */
#include "main/tour_marker.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

TEST(TourMarker, DataFolderFromXdgDataHomeOrHome) {
  TempDir dir;
  const std::string home = (dir.path() / "home").string();
  const std::string xdg = (dir.path() / "xdg").string();
  struct Case {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    fs::path folder;
  };
  // The data home wins when it is an absolute path. Unset, empty or relative, it gives way to
  // .local/share under the home folder.
  const Case cases[] = {
      {xdg, home, dir.path() / "xdg" / "dev.quarvel.desktop"},
      {std::nullopt, home, dir.path() / "home" / ".local" / "share" / "dev.quarvel.desktop"},
      {std::string(), home, dir.path() / "home" / ".local" / "share" / "dev.quarvel.desktop"},
      {std::string("relative/data"), home,
       dir.path() / "home" / ".local" / "share" / "dev.quarvel.desktop"},
  };
  for (const auto& c : cases) {
    const AppHandle app(c.xdg_data_home, c.home);
    auto path = tour_marker_path(app);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, c.folder / "tour_offered_v2");
    // Resolving the path creates the folder with its parents.
    EXPECT_TRUE(fs::is_directory(c.folder));
  }
  // Neither folder known.
  const AppHandle nowhere(std::nullopt, std::nullopt);
  auto path = tour_marker_path(nowhere);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "unknown path");
  // Checking and marking hand on the error of tour_marker_path unchanged, so all three give the
  // same text.
  auto offered = check_tour_offered(nowhere);
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error(), "unknown path");
  auto marked = mark_tour_offered(nowhere);
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error(), "unknown path");
}

TEST(TourMarker, FirstRunThenOffered) {
  TempDir dir;
  const AppHandle app(std::nullopt, dir.str());
  const fs::path folder = dir.path() / ".local" / "share" / "dev.quarvel.desktop";
  const fs::path marker = folder / "tour_offered_v2";

  auto offered = check_tour_offered(app);
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_FALSE(*offered);
  // The check alone has made the folder, as a side effect of resolving the path, but not the
  // marker in it.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(marker));

  ASSERT_TRUE(mark_tour_offered(app));
  EXPECT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(fs::file_size(marker), 0u);
  offered = check_tour_offered(app);
  ASSERT_TRUE(offered);
  EXPECT_TRUE(*offered);

  // Marking again empties a marker that has content; the marker is never removed by the program.
  write_file(marker, "something");
  // Content makes no difference to the check, which looks at whether something exists at the path.
  ASSERT_TRUE(*check_tour_offered(app));
  ASSERT_TRUE(mark_tour_offered(app));
  EXPECT_EQ(read_file(marker), "");

  // Deleted by hand: offered again.
  fs::remove(marker);
  EXPECT_FALSE(*check_tour_offered(app));

  // A folder at the marker's place counts as the marker.
  fs::create_directory(marker);
  EXPECT_TRUE(*check_tour_offered(app));
}

TEST(TourMarker, DataFolderThatCannotBeCreated) {
  TempDir dir;
  write_file(dir.path() / "dev.quarvel.desktop", "a file in the folder's place");
  const AppHandle app(dir.str(), std::nullopt);
  // Even the check fails here instead of answering false, because it needs the folder before it
  // can look for the marker.
  auto offered = check_tour_offered(app);
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error(), "File exists (os error 17)");
  auto marked = mark_tour_offered(app);
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error(), "File exists (os error 17)");

  // A file in place of a parent folder.
  TempDir other;
  write_file(other.path() / "data", "");
  // Here the file sits higher up the path: "data" is a file, so nothing can be made below it. The
  // system reports error 20 for this, where a file in the place of the last folder gave 17.
  const AppHandle below_file((other.path() / "data" / "deeper").string(), std::nullopt);
  marked = mark_tour_offered(below_file);
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error(), "Not a directory (os error 20)");
}

TEST(TourMarker, DispatcherAnswersOnTheCallingThread) {
  TempDir dir;
  const AppHandle app(dir.str(), std::nullopt);
  Runtime rt(2);
  struct Answer {
    bool resolved = false;
    std::string text;
    std::thread::id thread;
    bool answered = false;
  };
  auto call = [&](const std::string& name, Json args) {
    Answer answer;
    // The responder writes to a local of this lambda by reference. That is sound only while the
    // dispatcher answers before it returns, which the checks below confirm.
    CommandResponder responder([&answer](bool ok, std::string text) {
      answer = Answer{ok, std::move(text), std::this_thread::get_id(), true};
    });
    EXPECT_TRUE(invoke_handler(CommandCall{name, std::move(args), false, responder}, app, rt));
    // Answered before the dispatcher returned, on this thread.
    EXPECT_TRUE(answer.answered) << name;
    EXPECT_EQ(answer.thread, std::this_thread::get_id()) << name;
    return answer;
  };
  // These calls share one data folder, so their order matters: false before the mark, true after
  // it.
  auto answer = call("check_tour_offered", Json::object());
  EXPECT_TRUE(answer.resolved);
  EXPECT_EQ(answer.text, "false");
  // Whatever the page sends is not read.
  answer = call("mark_tour_offered", Json("not an object"));
  EXPECT_TRUE(answer.resolved);
  // Marking has no value to give back, so its success is the JSON text null.
  EXPECT_EQ(answer.text, "null");
  answer = call("check_tour_offered", Json{{"anything", 1}});
  EXPECT_EQ(answer.text, "true");
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "dev.quarvel.desktop" / "tour_offered_v2"));

  // The marker file made above serves as the data home, so creating a folder beneath it must fail.
  // The lambda call is bound to app, hence the separate responder.
  const AppHandle blocked((dir.path() / "dev.quarvel.desktop" / "tour_offered_v2").string(),
                          std::nullopt);
  Answer refused;
  CommandResponder responder([&refused](bool ok, std::string text) {
    refused = Answer{ok, std::move(text), std::this_thread::get_id(), true};
  });
  ASSERT_TRUE(invoke_handler(CommandCall{"mark_tour_offered", Json::object(), false, responder},
                             blocked, rt));
  // The name is known, so invoke_handler still returns true, and the failure reaches the page as a
  // rejection.
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.text, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace quarvel
