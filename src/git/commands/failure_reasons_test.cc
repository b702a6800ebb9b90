// A failed git run always says why: git's standard error, else its standard output, else its exit
// status or the signal that ended it. Never an empty text.

#include <functional>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "git/commands/merge.h"
#include "git/commands/remotes.h"
#include "git/commands/stashes.h"
#include "git/runner.h"
#include "support/git_fixture.h"
#include "support/history_fixture.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::TestRepo;

TEST(FailureText, PrefersStandardErrorThenOutputThenTheStatusOrSignal) {
  struct Case {
    GitOutput output;
    std::string expected;
  };
  const Case cases[] = {
      {{"out\n", "fatal: bad\n", false, 128, 0}, "fatal: bad\n"},
      {{"nothing to commit\n", " \n", false, 1, 0}, "nothing to commit\n"},
      {{"", "", false, 1, 0}, "git exited with status 1 and printed nothing."},
      {{"\n", "\t", false, 128, 0}, "git exited with status 128 and printed nothing."},
      {{"", "", false, 137, 9}, "git was ended by signal 9 and printed nothing."},
      {{"", "Counting objects\n", false, 137, 9},
       "git was ended by signal 9 before it finished. what it printed until then:\n"
       "Counting objects\n"},
      {{"partial\n", "", false, 143, 15},
       "git was ended by signal 15 before it finished. what it printed until then:\npartial\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_text(c.output), c.expected);
}

TEST(FailureText, CommandsNameTheReasonWhenGitsErrorOutputIsEmpty) {
  // The stash family with a stale index lock: git prints nothing at all.
  using StashRun = std::function<Expected<GitResult>(const std::string&)>;
  const std::pair<const char*, StashRun> stash_runs[] = {
      {"stash", [](const std::string& r) { return stash_blocking(r, std::nullopt, std::nullopt); }},
      {"apply_stash", [](const std::string& r) { return apply_stash_blocking(r, "stash@{0}"); }},
      {"stash_pop", [](const std::string& r) { return stash_pop_blocking(r); }},
  };
  for (const auto& [name, run] : stash_runs) {
    TestRepo locked;
    locked.commit_file("a.txt", "a\n", "first");
    locked.write("a.txt", "stashed\n");
    locked.git({"stash", "-q"});
    locked.write("a.txt", "changed\n");
    testing::write_file(locked.path() / ".git" / "index.lock", "");
    auto result = run(locked.str());
    ASSERT_TRUE(result) << name << ": " << result.error();
    EXPECT_NE(result->outcome, GitOutcome::success) << name;
    EXPECT_FALSE(trim(result->raw_stderr.value_or("")).empty()) << name;
    if (std::string_view(name) != "stash_pop") {
      EXPECT_EQ(result->raw_stderr, "git exited with status 1 and printed nothing.") << name;
    }
  }

  // "nothing to commit" is printed on standard output.
  TestRepo clean;
  clean.commit_file("a.txt", "a\n", "first");
  auto continued = continue_merge_blocking(clean.str());
  ASSERT_TRUE(continued) << continued.error();
  EXPECT_NE(continued->outcome, GitOutcome::success);
  EXPECT_NE(continued->raw_stderr.value_or("").find("nothing to commit"), std::string::npos)
      << continued->raw_stderr.value_or("");
}

// git ended by a signal half way through a push: the answer says so, rather than passing what git
// had printed until then off as its reason.
TEST(FailureText, APushEndedBySignalSaysSo) {
  testing::RemoteSet r;
  r.b.commit_file("x.txt", "x\n", "x");
  testing::GitInFront killed(
      "case \" $* \" in *\" push \"*) echo 'Enumerating objects: 3, done.' >&2; kill -KILL $$;; "
      "esac");
  auto pushed = push_blocking(r.b.str());
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_EQ(pushed->outcome, GitOutcome::failed);
  EXPECT_EQ(pushed->raw_stderr,
            "git was ended by signal 9 before it finished. what it printed until then:\n"
            "Enumerating objects: 3, done.\n");
}

}  // namespace
}  // namespace quarvel
