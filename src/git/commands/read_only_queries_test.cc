// The queries the page asks while the user may run git elsewhere (the preflight of a reset, the
// unmerged files, a file's diff) only read: they never rewrite the index, so they never hold its lock against the
// user's own git commands and never run the index hook.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "git/commands/conflicts.h"
#include "git/commands/diffs.h"
#include "git/commands/reset_revert.h"
#include "main/command_table.h"
#include "support/contract.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TestRepo;
namespace fs = std::filesystem;

TEST(ReadOnlyQueries, NeverRewriteTheIndex) {
  TestRepo repo;
  repo.commit_file("clean.txt", "clean\n", "base");
  const std::string base = repo.commit_file("notes.txt", "base\n", "notes");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit_file("notes.txt", "theirs\n", "theirs");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("notes.txt", "ours\n", "ours");
  ASSERT_NE(repo.try_git({"merge", "-q", "other"}).exit_code, 0);

  const fs::path hook = repo.path() / ".git" / "hooks" / "post-index-change";
  const fs::path mark = repo.path() / ".git" / "index-written";
  testing::write_file(hook, "#!/bin/sh\ntouch \"$(git rev-parse --git-dir)/index-written\"\n");
  fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
  // A file whose time stamp moved but whose content did not: git would like to refresh its entry.
  fs::last_write_time(repo.path() / "clean.txt",
                      fs::last_write_time(repo.path() / "clean.txt") + std::chrono::hours(1));
  const std::string index = testing::read_file(repo.path() / ".git" / "index");

  auto untouched = [&] {
    return !fs::exists(mark) && testing::read_file(repo.path() / ".git" / "index") == index;
  };
  auto files = conflicted_files_blocking(repo.str());
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(untouched()) << "conflicted_files rewrote the index";
  auto preflight = reset_preflight_blocking(repo.str(), base);
  ASSERT_TRUE(preflight) << preflight.error();
  EXPECT_EQ(preflight->commits, 1u);
  EXPECT_TRUE(preflight->has_uncommitted_changes);
  EXPECT_TRUE(untouched()) << "reset_preflight rewrote the index";
  auto revert = revert_preflight_blocking(repo.str(), base);
  ASSERT_TRUE(revert) << revert.error();
  EXPECT_EQ(revert->commits, 1u);
  EXPECT_TRUE(untouched()) << "revert_preflight rewrote the index";
  // The hunk view's diffs of that file.
  auto same = file_hunks_blocking(repo.str(), "clean.txt");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->hunks, std::vector<std::string>{});
  EXPECT_FALSE(same->whole_file_only);
  auto shown = file_diff_blocking(repo.str(), "clean.txt", DiffSide::working);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(*shown, "");
  EXPECT_TRUE(untouched()) << "file_hunks or file_diff rewrote the index";

  // The hook itself works: a plain status, which refreshes the index, runs it.
  repo.git({"status", "--porcelain"});
  EXPECT_TRUE(fs::exists(mark));
}

// Every command of commands.txt that the command table lets start at once (RepoTurn::none, beside
// any action the user runs), called through the dispatcher as the page calls it, on a repository
// paused in a merge: none rewrites the index or runs its hook. A new such command is called here
// as it comes, with the arguments below or, for a key they lack, a value of its kind.
TEST(ReadOnlyQueries, NoneOfTheCommandsThatStartAtOnceRewritesTheIndex) {
  // Commands that start at once but act on no repository of the user's yet (or on none at all).
  const std::map<std::string, std::string> elsewhere = {
      {"check_git_available", "asks git for its version, in no repository"},
      {"open_repo", "reads the folder the user picked before it is the open repository"},
      {"init_repo", "makes a new repository in a folder the user picked"},
      {"clone_repo", "makes a new repository in a folder the user picked"},
      {"check_tour_offered", "reads the program's own marker file"},
      {"mark_tour_offered", "writes the program's own marker file"},
  };
  TestRepo repo;
  repo.commit_file("clean.txt", "clean\n", "base");
  const std::string base = repo.commit_file("notes.txt", "base\n", "notes");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit_file("notes.txt", "theirs\n", "theirs");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("notes.txt", "ours\n", "ours");
  ASSERT_NE(repo.try_git({"merge", "-q", "other"}).exit_code, 0);
  const fs::path hook = repo.path() / ".git" / "hooks" / "post-index-change";
  const fs::path mark = repo.path() / ".git" / "index-written";
  testing::write_file(hook, "#!/bin/sh\ntouch \"$(git rev-parse --git-dir)/index-written\"\n");
  fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
  fs::last_write_time(repo.path() / "clean.txt",
                      fs::last_write_time(repo.path() / "clean.txt") + std::chrono::hours(1));
  const std::string index = testing::read_file(repo.path() / ".git" / "index");

  // The arguments a call of each takes here, beside repoPath.
  const std::map<std::string, Json> given = {
      {"file_diff", {{"path", "clean.txt"}, {"staged", false}}},
      {"file_hunks", {{"path", "clean.txt"}}},
      {"has_conflict_markers", {{"path", "notes.txt"}}},
      {"diff_name_status", {{"range", base + "..HEAD"}}},
      {"commit_graph", {{"limit", 50}}},
      {"merge_preview", {{"target", "other"}}},
      {"rebase_preflight", {{"target", "other"}}},
      {"reset_preflight", {{"targetHash", base}}},
      {"revert_preflight", {{"target", base}}},
      {"save_undo_history", {{"entries", Json::array()}}},
      {"undo_preflight", {{"actions", Json::array()}}},
  };
  std::set<std::string> starting_at_once;
  for (const CommandRow& row : async_commands()) {
    if (row.turn == RepoTurn::none) starting_at_once.emplace(row.name);
  }
  testing::DispatchClient client;
  for (const auto& command : testing::contract().commands) {
    if (elsewhere.contains(command.name)) continue;
    if (!starting_at_once.contains(command.name)) continue;
    Json args = {{"repoPath", repo.str()}};
    const auto own = given.find(command.name);
    for (const auto& arg : command.args) {
      if (arg.name == "repoPath") continue;
      if (own != given.end() && own->second.contains(arg.name)) {
        args[arg.name] = own->second[arg.name];
      } else if (!arg.kind.ends_with('?')) {
        ADD_FAILURE() << command.name << " has no value here for " << arg.name;
      }
    }
    const auto answer = client.call(command.name, args);
    ASSERT_TRUE(answer) << command.name;
    EXPECT_TRUE(answer->resolved) << command.name << ": " << answer->text;
    EXPECT_FALSE(fs::exists(mark)) << command.name << " ran the index hook";
    EXPECT_EQ(testing::read_file(repo.path() / ".git" / "index"), index)
        << command.name << " rewrote the index";
  }
  repo.git({"status", "--porcelain"});
  EXPECT_TRUE(fs::exists(mark)) << "the hook never runs, so it shows nothing";
}

}  // namespace
}  // namespace quarvel
