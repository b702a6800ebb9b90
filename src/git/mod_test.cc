/*
 * Runs the repository bodies against real git in throwaway folders and compares their answers, and
 * the exact wording of most refusals, with what the page would be given. Fixtures build a
 * repository state first, then the blocking call is made, then both its result and what is left on
 * disk are looked at. Where the point is that git must not run, or must run just once, a shell
 * script takes git's place on PATH and leaves a trace in a file. Remote failures are staged on
 * loopback ports, so no outside network is needed. Changes to the environment or the global
 * configuration are undone before the expectations that follow them.
 */
#include "git/mod.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "git/paths.h"
#include "git/runner.h"
#include "support/git_fixture.h"
#include "support/loopback.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::FakeGitOnPath;
using testing::TempDir;
using testing::TestRepo;

// The steps build on each other: the first two answers need a repository without commits, and
// detaching is possible only after the commit, since an unborn HEAD has nothing to detach from.
TEST(CurrentBranch, NamesBranchUnbornBranchDetachedHeadAndNoRepository) {
  TestRepo repo;
  EXPECT_EQ(current_branch(repo.str()).value(), "main");  // unborn: no commit yet
  // Still unborn: checkout -b only points HEAD at another name here. The slash shows that all that
  // follows refs/heads/ is kept, not just the last part.
  repo.git({"checkout", "-q", "-b", "feature/login"});
  EXPECT_EQ(current_branch(repo.str()).value(), "feature/login");
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"checkout", "-q", "--detach"});
  // symbolic-ref fails on a detached HEAD, so this is the answer of the fallback, rev-parse
  // --abbrev-ref.
  EXPECT_EQ(current_branch(repo.str()).value(), "HEAD");

  // No repository is not an error here: git ran and printed nothing, which gives an empty text.
  // The empty path below is an error, because the runner refuses it before git starts.
  TempDir plain;
  auto none = current_branch(plain.str());
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "");
  EXPECT_FALSE(current_branch(""));
}

TEST(OpenRepo, AnswersRepoInfoForWorkingTreesAndTheirSubfolders) {
  TestRepo repo;
  auto unborn = open_repo_blocking(repo.str());
  ASSERT_TRUE(unborn) << unborn.error();
  // The expected JSON is put together without escaping, which holds as long as the fixture's path
  // has no quote, backslash or control character. It also fixes the order of the keys.
  EXPECT_EQ(serialize_repo_info(*unborn), "{\"name\":\"" + repo.path().filename().string() +
                                              "\",\"path\":\"" + repo.str() +
                                              "\",\"current_branch\":\"main\"}");

  repo.commit_file("src/a.txt", "a\n", "first");
  repo.git({"checkout", "-q", "--detach"});
  // Both the subfolder and the slash at its end must vanish from the answer. The earlier commit is
  // what makes the src folder exist.
  const std::string sub = repo.str() + "/src/";
  auto in_sub = open_repo_blocking(sub);
  ASSERT_TRUE(in_sub) << in_sub.error();
  // Named and answered by the top folder, where every call (the console's too) then runs.
  EXPECT_EQ(in_sub->name, repo.path().filename().string());
  EXPECT_EQ(in_sub->path, repo.str());
  EXPECT_EQ(in_sub->current_branch, "HEAD");
}

// A folder opened through a symbolic link keeps the name it was opened by, up to the top folder;
// a link that leads below the top is answered with git's own top level.
TEST(OpenRepo, ASubfolderAnswersItsTopFolderAsThePageSpeltIt) {
  // Each row pairs a spelling the page may send with the one it must get back. Spellings that pass
  // through the top folder keep their own prefix; those that enter below it have no such prefix to
  // keep and get the canonical path.
  TestRepo repo;
  repo.commit_file("src/deep/a.txt", "a\n", "first");
  TempDir links;
  fs::create_directory_symlink(repo.path(), links.path() / "linked-repo");
  // This link skips the top folder, so cutting components off the opened path can't reach it. With
  // ".." added, the text alone would lead to the links folder, while the file system goes to the
  // parent of the real src, which is the repository.
  fs::create_directory_symlink(repo.path() / "src", links.path() / "linked-src");
  const fs::path top = links.path() / "linked-repo";
  const struct {
    fs::path opened;
    fs::path answered;
  } cases[] = {
      {repo.path(), repo.path()},
      {repo.path() / "src" / "deep", repo.path()},
      {repo.path() / "src" / "deep" / "", repo.path()},
      {repo.path() / "src" / "." / "deep", repo.path()},
      {top, top},
      {top / "src", top},
      {top / "src" / "deep", top},
      {links.path() / "linked-src", fs::canonical(repo.path())},
      {links.path() / "linked-src" / "deep", fs::canonical(repo.path())},
      // Up again to the top: named by the top folder, never by "..".
      {repo.path() / "src" / "..", repo.path()},
      {top / "src" / "deep" / ".." / "..", top},
      {links.path() / "linked-src" / "..", fs::canonical(repo.path())},
  };
  // The name is checked against the answered path, not the opened one: opening linked-repo/src
  // gives "linked-repo", neither "src" nor the real folder's name.
  for (const auto& c : cases) {
    auto info = open_repo_blocking(c.opened.string());
    ASSERT_TRUE(info) << c.opened << ": " << info.error();
    EXPECT_EQ(info->path, c.answered.string()) << c.opened;
    EXPECT_EQ(info->name, c.answered.filename().string()) << c.opened;
  }
}

// git's top level is taken to its last byte: a folder whose name ends with a space, reached
// through a link below it, is answered as that folder.
TEST(OpenRepo, ATopFolderNamedWithSpacesAtItsEndsIsAnsweredWhole) {
  TempDir base;
  // Blanks at both ends, so trimming git's output on either side would name a folder that does not
  // exist.
  const fs::path top = base.path() / " spaced repo ";
  fs::create_directories(top / "src");
  ASSERT_TRUE(run_git(top.string(), {"init", "-q", "-b", "main"}));
  // Entering below the top forces the answer to come from git's printed top level, the one route
  // on which its line ending must be cut off without touching the name's own spaces.
  fs::create_directory_symlink(top / "src", base.path() / "linked-src");
  auto info = open_repo_blocking((base.path() / "linked-src").string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->path, fs::canonical(top).string());
  EXPECT_EQ(info->name, " spaced repo ");
}

TEST(OpenRepo, RefusesFoldersOutsideAWorkingTree) {
  TempDir plain;
  TestRepo repo;
  TestRepo bare(true);
  repo.write("file.txt", "a file, not a folder\n");
  // For .git and .git/refs alike git reports the same git folder, and its parent is the folder to
  // name. The text thus points the user to the working tree they probably meant.
  const std::string above_git = std::string(kGitFolderAboveText) + repo.str();
  const std::pair<std::string, std::string> cases[] = {
      // The one refusal after which the start screen offers to initialise the folder.
      {plain.str(), "that folder isn't a git repository."},
      // A repository's own files: never a place for a new one.
      {repo.str() + "/.git", above_git},
      {repo.str() + "/.git/refs", above_git},
      {bare.str(), std::string(kBareRepositoryText)},
      {bare.str() + "/objects", std::string(kBareRepositoryText)},
      // Nothing could be initialised there either.
      {plain.str() + "/missing", "that folder doesn't exist."},
      {plain.str() + "/missing/deeper", "that folder doesn't exist."},
      {repo.str() + "/file.txt", "that folder doesn't exist."},
  };
  // The texts are compared whole because the page has to tell the first row from the others: only
  // there may it go on to initialise the folder.
  for (const auto& [folder, text] : cases) {
    auto info = open_repo_blocking(folder);
    ASSERT_FALSE(info) << folder;
    EXPECT_EQ(info.error(), text) << folder;
  }
}

// Repositories git finds and refuses for a reason of its own: the answer is git's reason in a
// sentence, for opening, for initialising and for every per-file command, never the offer to
// initialise a new repository over them.
TEST(OpenRepo, ARepositoryGitRefusesIsSaidWithGitsReason) {
  // The unclosed section is on the third line, the number git's message repeats. Its "fatal: " is
  // stripped before the reason is put into the sentence.
  TestRepo bad_config;
  testing::write_file(bad_config.path() / ".git" / "config", "[core]\n\tbare = false\n[oops\n");
  TestRepo newer;
  // Under repository format version 1 git refuses an extension it does not know. Configuration
  // keys are lower-cased by git, hence the spelling in the expected text.
  newer.git({"config", "core.repositoryformatversion", "1"});
  newer.git({"config", "extensions.quarvelFromTheFuture", "true"});
  TestRepo main_repo;
  main_repo.commit_file("a.txt", "a\n", "first");
  TempDir parent;
  const std::string linked = (parent.path() / "linked").string();
  main_repo.git({"worktree", "add", "-q", linked});
  const fs::path moved = parent.path() / "moved";
  // Done after the worktree was added: its .git file now names a folder that is gone. git says
  // "not a git repository: <folder>", which must not be mistaken for the plain "not a git
  // repository (or any ...)" that permits initialising.
  fs::rename(main_repo.path() / ".git", moved);
  TempDir junk_link;
  testing::write_file(junk_link.path() / ".git", "not a gitdir line\n");

  const std::pair<std::string, std::string> cases[] = {
      {bad_config.str(),
       std::string(kRefusedRepositoryText) + "bad config line 3 in file .git/config"},
      {newer.str(), std::string(kRefusedRepositoryText) +
                        "unknown repository extension found: quarvelfromthefuture"},
      {linked, std::string(kRepositoryGoneText) + main_repo.str() + "/.git/worktrees/linked."},
      {junk_link.str(), std::string(kRefusedRepositoryText) +
                            "invalid gitfile format: " + (junk_link.path() / ".git").string()},
  };
  // The two entry points must agree word for word. worktree_top_level gets there in two steps: its
  // own rev-parse fails, then classify_folder supplies the text.
  for (const auto& [folder, text] : cases) {
    auto opened = open_repo_blocking(folder);
    ASSERT_FALSE(opened) << folder;
    EXPECT_EQ(opened.error(), text) << folder;
    auto top = worktree_top_level(folder);
    ASSERT_FALSE(top) << folder;
    EXPECT_EQ(top.error(), text) << folder;
  }
}

// Initialising is never done inside a repository's own files or over one git refuses: such a new
// repository would take every later clone and push, and list the real one's files as untracked.
TEST(InitRepo, NeverInsideARepositorysOwnFolders) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  TestRepo bare(true);
  TestRepo bad_config;
  testing::write_file(bad_config.path() / ".git" / "config", "[oops\n");
  const std::pair<fs::path, std::string> cases[] = {
      {bare.path(), std::string(kBareRepositoryText)},
      {repo.path() / ".git", std::string(kGitFolderAboveText) + repo.str()},
      {bad_config.path(),
       std::string(kRefusedRepositoryText) + "bad config line 1 in file .git/config"},
  };
  for (const auto& [folder, text] : cases) {
    // A listing of names before and after shows that no file or folder was added, even when a
    // remote was asked for as well. It would not show a change inside an existing file.
    auto before = testing::run_command({"find", folder.string()}).out;
    auto info = init_repo_blocking(folder.string(), std::string("https://example.com/x.git"));
    ASSERT_FALSE(info) << folder;
    EXPECT_EQ(info.error(), text) << folder;
    EXPECT_EQ(testing::run_command({"find", folder.string()}).out, before) << folder;
  }
  // A new repository inside .git or beside it would disturb the real one; an empty status shows
  // the working tree is still seen as committed and unchanged.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// A repository git refuses to use because someone else owns it is not "no repository": git's reason
// (and its safe.directory advice) is the answer, for opening it and for every per-file command.
TEST(OpenRepo, ARepositoryRefusedForItsOwnerShowsGitsReason) {
  // The variable set below is git's own test switch for acting as if another user owned the
  // repository. It counts for the whole process and every git started from it, so it is set only
  // after the commit and cleared before the expectations.
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  ::setenv("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1", 1);
  auto opened = open_repo_blocking(repo.str());
  auto top = worktree_top_level(repo.str());
  ::unsetenv("GIT_TEST_ASSUME_DIFFERENT_OWNER");
  // Parts are searched for, as git's wording around them varies. This is the one refusal whose
  // text is passed on whole instead of being joined into one line, so that the command in the
  // advice stays usable.
  for (const auto* error : {&opened.error(), &top.error()}) {
    EXPECT_NE(error->find("dubious ownership"), std::string::npos) << *error;
    EXPECT_NE(error->find("safe.directory"), std::string::npos) << *error;
  }
}

TEST(OpenRepo, EmptyOrRelativePathsRunNoGit) {
  TempDir marks;
  const fs::path ran = marks.path() / "ran";
  FakeGitOnPath fake("#!/bin/sh\ntouch '" + ran.string() + "'\necho true\n");
  EXPECT_EQ(open_repo_blocking("").error(), "no repository folder was given.");
  EXPECT_EQ(open_repo_blocking(".").error(), "the repository folder must be an absolute path.");
  EXPECT_EQ(init_repo_blocking("", std::nullopt).error(), "no repository folder was given.");
  EXPECT_EQ(clone_repo_blocking("https://example.com/a.git", "relative").error(),
            "the repository folder must be an absolute path.");
  EXPECT_FALSE(fs::exists(ran));
}

// "/" and a path ending in ".." have no plain last component and come back whole, while a final
// "." is skipped. A byte that is not UTF-8 becomes U+FFFD, three bytes, so that the name can be
// sent as JSON.
TEST(RepoFolderName, TakesTheLastPlainComponent) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/me/project", "project"},
      {"/home/me/project/", "project"},
      {"/home/me/project//", "project"},
      {"/home/me/project/.", "project"},
      {"/", "/"},
      {"/home/me/..", "/home/me/.."},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"/tmp/a\xff", "a\xef\xbf\xbd"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(repo_folder_name(path), name) << path;
}

TEST(InitRepo, CreatesTheRepositoryAndTheRemoteWhenOneIsGiven) {
  TempDir with_remote, blank_remote, no_remote;
  // The blanks around the URL must not reach git's configuration; get-url below shows what was
  // stored.
  auto info = init_repo_blocking(with_remote.str(), std::string("  https://example.com/x.git "));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->current_branch, "main");
  auto url = testing::run_command({"git", "-C", with_remote.str(), "remote", "get-url", "origin"});
  EXPECT_EQ(url.out, "https://example.com/x.git\n");

  // A text of blanks counts as no remote: the repository is still made, and the list of remotes is
  // empty.
  ASSERT_TRUE(init_repo_blocking(blank_remote.str(), std::string("   ")));
  EXPECT_EQ(testing::run_command({"git", "-C", blank_remote.str(), "remote"}).out, "");
  ASSERT_TRUE(init_repo_blocking(no_remote.str(), std::nullopt));
  EXPECT_TRUE(fs::exists(no_remote.path() / ".git"));
}

TEST(InitRepo, BadInputChangesNothing) {
  TempDir folder;
  // git would read a URL that starts with "-" as an option. The check has to come before git init,
  // or the refusal would leave a half set up repository behind.
  auto option = init_repo_blocking(folder.str(), std::string("--mirror=fetch"));
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error(), "a remote URL can't start with \"-\".");
  EXPECT_FALSE(fs::exists(folder.path() / ".git"));

  // git init makes missing folders itself, so the folder must be looked for beforehand; otherwise
  // a mistyped path would turn into a new repository.
  auto missing = init_repo_blocking(folder.str() + "/not-there", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "that folder doesn't exist.");
  EXPECT_FALSE(fs::exists(folder.path() / "not-there"));
}

// Slashes at the end go first: ".../widgets.git/" becomes ".../widgets.git", then "widgets.git",
// then "widgets". With ".git" alone nothing is left, which gives "repository". A URL without a
// path yields its host, and "%20" is not decoded.
TEST(CloneFolderName, FollowsTheUrlsLastPathPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://github.com/acme/widgets.git/", "widgets"},
      {"https://github.com/acme/widgets", "widgets"},
      {"git@github.com:acme/widgets.git", "widgets"},
      {"git@host:widgets", "widgets"},
      {"host:widgets.git", "widgets"},
      {"/srv/git/widgets.git", "widgets"},
      {"https://example.com/.git", "repository"},
      {"https://example.com/", "example.com"},
      {"widgets", "widgets"},
      {"https://example.com/my%20repo", "my%20repo"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(clone_folder_name(url), name) << url;
}

TEST(CloneRepo, ClonesABareRepositoryOnDisk) {
  TestRepo origin;
  origin.commit_file("readme.txt", "hello\n", "first");
  TestRepo bare(true);
  origin.git({"push", "-q", bare.str(), "main"});
  TempDir destination;

  // Blanks and the slash at the end are both tolerated. The folder takes the bare repository's own
  // name, which is also the last part of the path in the answer.
  auto info = clone_repo_blocking("  " + bare.str() + "/  ", destination.str());
  ASSERT_TRUE(info) << info.error();
  const std::string folder = bare.path().filename().string();
  EXPECT_EQ(info->name, folder);
  EXPECT_EQ(info->path, destination.str() + "/" + folder);
  EXPECT_EQ(info->current_branch, "main");
  EXPECT_EQ(testing::read_file(destination.path() / folder / "readme.txt"), "hello\n");
}

// A file blocks the name as much as a folder does. Neither may be touched, because a failed clone
// removes its folder and must never remove one it did not make.
TEST(CloneRepo, RefusesBeforeGitRunsWhenTheFolderNameIsTaken) {
  TempDir destination;
  testing::write_file(destination.path() / "widgets", "a file, not a folder\n");
  fs::create_directory(destination.path() / "tools");
  TempDir marks;
  FakeGitOnPath fake("#!/bin/sh\ntouch '" + (marks.path() / "ran").string() + "'\nexit 1\n");
  EXPECT_EQ(clone_repo_blocking("https://example.com/widgets.git", destination.str()).error(),
            "\"widgets\" already exists in that folder. choose a different destination or remove "
            "it first.");
  EXPECT_EQ(clone_repo_blocking("git@host:tools", destination.str()).error(),
            "\"tools\" already exists in that folder. choose a different destination or remove "
            "it first.");
  EXPECT_EQ(clone_repo_blocking(" \t ", destination.str()).error(),
            "enter a repository URL to clone.");
  EXPECT_FALSE(fs::exists(marks.path() / "ran"));
  EXPECT_EQ(testing::read_file(destination.path() / "widgets"), "a file, not a folder\n");
}

TEST(CloneRepo, ExplainsRemotesThatCannotBeReachedOrWantALogin) {
  TempDir destination;
  // A port nobody listens on refuses at once, so this needs no time-out.
  const std::string closed =
      "git://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/x.git";
  EXPECT_EQ(clone_repo_blocking(closed, destination.str()).error(),
            "couldn't reach that remote. check your network or VPN connection.");

  testing::UnauthorizedHttpServer server;
  // Same last part as the URL before, so both clones aim at the folder "x": had the first failure
  // left it behind, this call would answer "already exists" instead.
  const std::string locked = "http://127.0.0.1:" + std::to_string(server.port()) + "/x.git";
  EXPECT_EQ(clone_repo_blocking(locked, destination.str()).error(),
            "you're not logged in to reach this remote.");

  // The last part of the source names the target too, so here both are the same path. git's
  // complaint fits neither the login nor the network text and is passed on as it is.
  auto missing = clone_repo_blocking(destination.str() + "/no-such-repo", destination.str());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("does not exist"), std::string::npos) << missing.error();
}

// A clone ended at its time-out cannot clean up after itself: the folder it had begun is removed,
// so a retry does not find it "already exists", and nothing of anyone else's goes with it.
TEST(CloneRepo, AClonePastItsTimeOutLeavesNoFolderBehind) {
  TempDir destination;
  testing::write_file(destination.path() / "keep.txt", "the user's own\n");
  testing::SilentServer hanging;
  const std::string url = "git://127.0.0.1:" + std::to_string(hanging.port()) + "/widgets.git";
  // One second in place of the default limit. The server accepts the test's URL but gives git
  // nothing to finish with, so the runner has to end it, and the time-out reads as a remote that
  // can't be reached.
  auto timed_out = clone_repo_blocking(url, destination.str(), 1);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), "couldn't reach that remote. check your network or VPN connection.");
  EXPECT_FALSE(fs::exists(destination.path() / "widgets"));

  // The retry gets as far as git again, and a failure git reports leaves nothing either.
  const std::string closed =
      "git://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/widgets.git";
  EXPECT_EQ(clone_repo_blocking(closed, destination.str()).error(),
            "couldn't reach that remote. check your network or VPN connection.");
  EXPECT_FALSE(fs::exists(destination.path() / "widgets"));
  EXPECT_EQ(testing::read_file(destination.path() / "keep.txt"), "the user's own\n");
}

// The second row holds a login complaint and a general "could not read from remote"; the login
// text must win. The last row keeps its line break, as a text that is not recognised is returned
// unchanged.
TEST(CloneRepo, FailureTextsFollowTheErrorOutput) {
  const std::pair<std::string, std::string> cases[] = {
      {"fatal: Authentication failed for 'https://x/'",
       "you're not logged in to reach this remote."},
      {"git@host: Permission denied (publickey).\nfatal: Could not read from remote repository.",
       "you're not logged in to reach this remote."},
      {"fatal: unable to access 'https://x/': Could not resolve host: x",
       "couldn't reach that remote. check your network or VPN connection."},
      {std::string(GIT_TIMEOUT_MESSAGE),
       "couldn't reach that remote. check your network or VPN connection."},
      {"fatal: repository 'x' does not exist\n", "fatal: repository 'x' does not exist\n"},
  };
  for (const auto& [err, text] : cases) EXPECT_EQ(clone_failure_text(err), text) << err;
}

TEST(GitIdentity, ReadsTheEffectiveIdentityAndNeverFails) {
  TestRepo repo;
  auto global = check_git_identity_blocking(repo.str());
  EXPECT_EQ(serialize_git_identity(global),
            "{\"name\":\"Test User\",\"email\":\"test@example.com\"}");

  repo.git({"config", "user.name", "Repo Person"});
  repo.git({"config", "user.email", ""});
  auto local = check_git_identity_blocking(repo.str());
  EXPECT_EQ(local.name, "Repo Person");
  EXPECT_EQ(local.email, std::nullopt);

  // The runner refuses the empty path, and that failure too is read as none, which becomes null in
  // the JSON.
  EXPECT_EQ(serialize_git_identity(check_git_identity_blocking("")),
            "{\"name\":null,\"email\":null}");
}

TEST(GitIdentity, WritesTheGlobalConfiguration) {
  TestRepo repo;
  const fs::path config = testing::test_home() / ".gitconfig";
  // The global configuration is shared by the other tests, which expect its Test User. It is put
  // back right after the new text is read, before that text is examined.
  const std::string saved = testing::read_file(config);
  ASSERT_TRUE(set_git_identity_blocking(repo.str(), "Ada Lovelace", "ada@example.com"));
  const std::string written = testing::read_file(config);
  testing::write_file(config, saved);
  EXPECT_NE(written.find("name = Ada Lovelace"), std::string::npos) << written;
  EXPECT_NE(written.find("email = ada@example.com"), std::string::npos) << written;
  // Nothing may land in the repository's own configuration. try_git is used since git config exits
  // with a failure when no key matches.
  EXPECT_EQ(repo.try_git({"config", "--local", "--get-regexp", "user"}).out, "");
}

TEST(GitIdentity, AFailedNameWriteStopsBeforeTheEmail) {
  TestRepo repo;
  TempDir marks;
  const fs::path log = marks.path() / "calls";
  // The script logs its arguments and fails each time, so the log tells how many calls were made
  // and with what.
  FakeGitOnPath fake("#!/bin/sh\necho \"$@\" >> '" + log.string() +
                     "'\necho 'error: could not lock config file' >&2\nexit 255\n");
  auto result = set_git_identity_blocking(repo.str(), "Ada", "ada@example.com");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error: could not lock config file\n");
  // A single line: the address was never tried once the name failed, so the caller's error is
  // about the first write and the identity is not left half changed.
  EXPECT_EQ(testing::read_file(log), "-C " + repo.str() + " config --global user.name Ada\n");
}

}  // namespace
}  // namespace quarvel
