// Every command that writes the working tree from another commit, against the files git does not
// track at a path that commit holds: each case first shows what the plain git command does to the
// user's file, then that the command refuses, names the path and leaves the file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "git/commands/branches.h"
#include "git/commands/reset_revert.h"
#include "git/commands/stashes.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TempDir;
using testing::TestRepo;
namespace fs = std::filesystem;

// What the user has at config.local, which HEAD does not track and the older commit does.
enum class Thing {
  ignored_file,    // listed in .gitignore
  hidden_file,     // untracked, under status.showUntrackedFiles=no
  ignored_folder,  // an ignored folder holding a note of the user's
  ignored_link,    // an ignored link to a file outside
  unrelated,       // only an unrelated ignored file: nothing is in the way
};

struct Situation {
  const char* name;
  Thing thing;
};

// base (a.txt) <- older (tracks config.local) <- main (stops tracking it; .gitignore unless hidden)
struct Repo {
  TestRepo repo;
  TempDir outside;
  std::string older;
  Thing thing;

  explicit Repo(Thing t) : thing(t) {
    repo.commit_file("a.txt", "a\n", "base");
    older = repo.commit_file("config.local", "committed\n", "track config");
    repo.git({"branch", "old"});
    repo.git({"rm", "-q", "--cached", "config.local"});
    fs::remove(repo.path() / "config.local");
    if (t == Thing::hidden_file) {
      repo.git({"config", "status.showUntrackedFiles", "no"});
    } else {
      repo.write(".gitignore", "config.local\nbuild.log\n");
      repo.git({"add", ".gitignore"});
    }
    repo.git({"commit", "-q", "-m", "stop tracking"});
    testing::write_file(outside.path() / "target.txt", "outside\n");
  }

  // Puts the user's thing in place; the status the page sees stays clean.
  void place() const {
    const fs::path at = repo.path() / "config.local";
    switch (thing) {
      case Thing::ignored_file:
      case Thing::hidden_file: repo.write("config.local", "mine\n"); break;
      case Thing::ignored_folder: repo.write("config.local/notes.txt", "mine\n"); break;
      case Thing::ignored_link: fs::create_symlink(outside.path() / "target.txt", at); break;
      case Thing::unrelated: repo.write("build.log", "mine\n"); break;
    }
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  }

  // Whether the user's thing is still there as they left it.
  bool intact() const {
    const fs::path at = repo.path() / "config.local";
    std::error_code ec;
    switch (thing) {
      case Thing::ignored_file:
      case Thing::hidden_file:
        return fs::is_regular_file(at) && repo.read("config.local") == "mine\n";
      case Thing::ignored_folder:
        return fs::exists(at / "notes.txt") && repo.read("config.local/notes.txt") == "mine\n";
      case Thing::ignored_link:
        return fs::is_symlink(fs::symlink_status(at, ec)) &&
               fs::read_symlink(at, ec) == outside.path() / "target.txt";
      case Thing::unrelated: return repo.read("build.log") == "mine\n";
    }
    return false;
  }
};

struct Command {
  const char* name;
  bool git_protects_untracked;  // the plain git command refuses to write over an untracked file
  // Makes what the command needs beyond the shared history (a stash entry); run before place().
  std::function<void(const Repo&)> prepare;
  std::vector<std::string> plain_git;  // the command line a plain git user would type
  std::function<Expected<GitResult>(const Repo&)> run;
  OverwritingAction ours;  // whose refusal text, or undo for git's own (checkouts)
  bool gits_text;
};

void stash_the_config(const Repo& r) {
  r.repo.write("config.local", "stashed\n");
  r.repo.git({"add", "-f", "config.local"});
  r.repo.git({"stash", "push", "-q"});
  ASSERT_FALSE(fs::exists(r.repo.path() / "config.local"));
}

TEST(FilesInTheWay, NoCommandWritesOverAFileGitDoesNotTrack) {
  const auto none = [](const Repo&) {};
  const Command commands[] = {
      {"the reset dialog's hard reset",
       false,
       none,
       {"reset", "--hard", "old"},
       [](const Repo& r) { return reset_to_commit_blocking(r.repo.str(), r.older, "hard"); },
       OverwritingAction::reset,
       false},
      {"hard_reset_to (undo pull)",
       false,
       none,
       {"reset", "--hard", "old"},
       [](const Repo& r) { return hard_reset_to_blocking(r.repo.str(), r.older); },
       OverwritingAction::undo,
       false},
      {"switch_branch",
       true,
       none,
       {"checkout", "old", "--"},
       [](const Repo& r) { return switch_branch_blocking(r.repo.str(), "old"); },
       OverwritingAction::undo,
       true},
      {"create_branch at an older commit",
       true,
       none,
       {"checkout", "-b", "fresh", "old", "--"},
       [](const Repo& r) { return create_branch_blocking(r.repo.str(), "fresh", "old"); },
       OverwritingAction::undo,
       true},
      {"revert_to_commit",
       true,
       none,
       {"revert", "--no-edit", "old..HEAD"},
       [](const Repo& r) { return revert_to_commit_blocking(r.repo.str(), r.older); },
       OverwritingAction::revert,
       false},
      {"apply_stash",
       true,
       stash_the_config,
       {"stash", "apply", "stash@{0}"},
       [](const Repo& r) { return apply_stash_blocking(r.repo.str(), "stash@{0}"); },
       OverwritingAction::stash,
       false},
      {"stash_pop",
       true,
       stash_the_config,
       {"stash", "pop"},
       [](const Repo& r) { return stash_pop_blocking(r.repo.str()); },
       OverwritingAction::stash,
       false},
  };
  const Situation situations[] = {
      {"an ignored file the target tracks", Thing::ignored_file},
      {"an untracked file status hides", Thing::hidden_file},
      {"an ignored folder where the target has a file", Thing::ignored_folder},
      {"an ignored link where the target has a file", Thing::ignored_link},
      {"only an unrelated ignored file", Thing::unrelated},
  };
  std::size_t faults_shown = 0;
  std::size_t refused = 0;
  for (const Command& c : commands) {
    for (const Situation& s : situations) {
      const std::string what = std::string(c.name) + ", " + s.name;
      const bool in_the_way = s.thing != Thing::unrelated;
      // The fault: plain git writes over the user's thing (unless it protects untracked files and
      // the thing is one).
      if (in_the_way && !(c.git_protects_untracked && s.thing == Thing::hidden_file)) {
        Repo plain(s.thing);
        c.prepare(plain);
        plain.place();
        plain.repo.try_git(c.plain_git);
        EXPECT_FALSE(plain.intact()) << what << ": plain git left it alone";
        ++faults_shown;
      }

      Repo r(s.thing);
      c.prepare(r);
      r.place();
      const std::string head = r.repo.head();
      auto answer = c.run(r);
      ASSERT_TRUE(answer) << what << ": " << answer.error();
      EXPECT_TRUE(r.intact()) << what;
      if (!in_the_way) {
        EXPECT_EQ(answer->outcome, GitOutcome::success) << what << answer->raw_stderr.value_or("");
        continue;
      }
      ++refused;
      EXPECT_EQ(answer->outcome, GitOutcome::failed) << what;
      EXPECT_EQ(r.repo.head(), head) << what;
      if (c.gits_text) {
        EXPECT_NE(answer->raw_stderr.value_or("").find("config.local"), std::string::npos)
            << what << ": " << answer->raw_stderr.value_or("");
      } else {
        EXPECT_EQ(answer->raw_stderr, untracked_in_the_way_text({"config.local"}, c.ours)) << what;
      }
    }
  }
  std::printf(
      "files checked: %zu writes refused over files git does not track, %zu of them "
      "shown overwritten by plain git first\n",
      refused, faults_shown);
}

// The refusal names each path once, a folder on the way as itself, and tracked paths never.
TEST(FilesInTheWay, NamesTheUntrackedPathsOnly) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("conf/x.txt", "x\n");
  repo.write("docs/guide.txt", "g\n");
  repo.write("staged.txt", "s\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "older"});
  const std::string older = repo.head();
  repo.git({"rm", "-q", "-r", "conf", "docs", "staged.txt"});
  repo.git({"commit", "-q", "-m", "newer"});
  repo.write("conf", "a file where a folder was\n");
  repo.write("docs/guide.txt", "mine\n");
  repo.write("staged.txt", "staged again\n");
  repo.git({"add", "staged.txt"});

  auto paths = untracked_in_the_way(repo.str(), older);
  ASSERT_TRUE(paths) << paths.error();
  // staged.txt is in the index: a tracked change, the caller's concern.
  EXPECT_EQ(*paths, (std::vector<std::string>{"conf", "docs/guide.txt"}));

  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("f" + std::to_string(i));
  EXPECT_EQ(untracked_in_the_way_text(many, OverwritingAction::reset),
            "these files aren't tracked, and resetting would overwrite them: f0, f1, f2, f3, f4, "
            "f5, f6, f7, f8, f9 and 2 more. move or rename them first, then reset.");
  EXPECT_EQ(untracked_in_the_way_text({"a"}),
            std::string(kUntrackedInTheWayText) + "a. " + std::string(kMoveThemFirstText));
}

}  // namespace
}  // namespace quarvel
