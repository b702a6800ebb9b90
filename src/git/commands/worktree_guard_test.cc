// The working-tree guard's table: every command of the command table that writes the working tree
// (each row not marked as leaving it alone), in each way it writes, against every situation in
// which a write takes a file git does not hold. Each cell first runs the plain git command a user
// would type, to show what git does to the user's file, then the command, which must leave the file
// as it was: refused with the guard's text (naming the file) before git runs, or, where nothing is
// in the way, run as usual. A cell that cannot arise for a command says why; a writing command
// added to the table without its cases fails here.
#include "git/commands/worktree_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "git/commands/branches.h"
#include "git/commands/diffs.h"
#include "git/commands/line_staging.h"
#include "git/commands/merge.h"
#include "git/commands/rebase.h"
#include "git/commands/remotes.h"
#include "git/commands/reset_revert.h"
#include "git/commands/stashes.h"
#include "git/commands/working_tree.h"
#include "main/command_table.h"
#include "support/contract.h"
#include "support/git_fixture.h"
#include "undo_history/undo_check.h"
#include "undo_history/undo_run.h"
#include "util/text.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestRepo;

// What a commit holds at the situation's path.
enum class Shape {
  none,
  file,            // a file, "committed"
  other_file,      // the same file with other text
  tracked_folder,  // a folder holding one tracked file (index.html)
  gitlink,         // a submodule's commit (the inner repository's)
  folder_of_file,  // a folder holding x.txt
};

// What the user keeps at (or near) the path, which git does not track.
enum class Thing {
  file,                // the path is the user's file
  folder,              // a folder of the user's, with notes.txt in it
  link,                // a link to a file outside the repository
  file_in_folder,      // `inner`, the user's file in the folder at the path
  inner_repository,    // a repository of its own at the path (its only copy of its commit)
  replaced_by_folder,  // the tracked file deleted and a folder of new files (today.md) made there
  unrelated,           // only build.log, ignored, elsewhere
};

struct Situation {
  const char* name;
  std::string path;
  Shape before;   // what HEAD holds there before the command
  Shape written;  // what the command writes there
  Thing thing;
  std::string inner;    // for file_in_folder
  bool hidden = false;  // untracked under status.showUntrackedFiles=no (not ignored)
  std::string named;    // what the refusal names; empty when nothing is in the way
};

const std::vector<Situation>& situations() {
  static const std::vector<Situation> all = {
      {"an ignored file where a file is written", "config.local", Shape::none, Shape::file,
       Thing::file, "", false, "config.local"},
      {"an untracked file status hides, where a file is written", "draft.txt", Shape::none,
       Shape::file, Thing::file, "", true, "draft.txt"},
      {"an ignored folder where a file is written", "config.local", Shape::none, Shape::file,
       Thing::folder, "", false, "config.local"},
      {"an ignored link where a file is written", "config.local", Shape::none, Shape::file,
       Thing::link, "", false, "config.local"},
      {"an ignored file where a folder is written", "config.local", Shape::none,
       Shape::folder_of_file, Thing::file, "", false, "config.local"},
      {"an ignored file in a tracked folder that becomes a file", "web", Shape::tracked_folder,
       Shape::file, Thing::file_in_folder, ".env", false, "web/.env"},
      {"an untracked file status hides, in a tracked folder that becomes a file", "web",
       Shape::tracked_folder, Shape::file, Thing::file_in_folder, "notes.txt", true,
       "web/notes.txt"},
      {"a repository inside the tree, where a file is written", "vendor/lib", Shape::gitlink,
       Shape::file, Thing::inner_repository, "", false, "vendor/lib"},
      {"a tracked file the user replaced by a folder of new files", "notes", Shape::file,
       Shape::other_file, Thing::replaced_by_folder, "", false, "notes"},
      {"an ignored file whose name is not UTF-8, where a file is written", "caf\xe9.local",
       Shape::none, Shape::file, Thing::file, "", false, "caf\xe9.local"},
      {"only an unrelated ignored file", "config.local", Shape::none, Shape::file, Thing::unrelated,
       "", false, ""},
  };
  return all;
}

// A repository with the situation's history made of plumbing (so that ignore rules and
// submodules are no obstacle to what a commit holds), and the user's thing.
struct World {
  const Situation& s;
  TestRepo repo;
  TempDir outside;  // the link's target, the inner repository, the remote
  std::string inner_commit;
  std::map<std::string, std::string> blobs;
  std::string w;      // the commit that holds the written shape
  std::string b;      // the commit that holds the before shape
  std::string extra;  // what an arrangement hands to its command (a stash commit, a branch)
  std::vector<std::string> paths;  // the files a command acts on

  explicit World(const Situation& situation) : s(situation) {
    testing::write_file(outside.path() / "target.txt", "outside\n");
    if (s.before != Shape::gitlink) return;
    // The inner repository, whose commit the gitlink names.
    const fs::path inner = outside.path() / "inner";
    testing::run_command({"git", "init", "-q", "-b", "main", inner.string()});
    testing::write_file(inner / "x.txt", "inner\n");
    testing::run_command({"git", "-C", inner.string(), "add", "x.txt"});
    testing::run_command({"git", "-C", inner.string(), "commit", "-q", "-m", "inner"});
    inner_commit = std::string(
        trim(testing::run_command({"git", "-C", inner.string(), "rev-parse", "HEAD"}).out));
  }

  std::string blob(const std::string& content) {
    auto found = blobs.find(content);
    if (found != blobs.end()) return found->second;
    auto out = testing::run_command({"git", "-C", repo.str(), "hash-object", "-w", "--stdin"}, {},
                                    content);
    return blobs[content] = std::string(trim(out.out));
  }

  // A commit of the base files (with `files` over them) and `shape` at the path.
  std::string commit(Shape shape, const std::vector<std::string>& parents,
                     std::map<std::string, std::string> files = {}) {
    files.emplace(".gitignore", "config.local\n.env\nbuild.log\ncaf\xe9.local\n");
    files.emplace("a.txt", "a\n");
    files.emplace("c.txt", "1\n");
    std::string info;
    const auto add = [&](const std::string& mode, const std::string& hash, const std::string& p) {
      info += mode + " " + hash + "\t" + p + "\n";
    };
    for (const auto& [p, content] : files) add("100644", blob(content), p);
    switch (shape) {
      case Shape::none: break;
      case Shape::file: add("100644", blob("committed\n"), s.path); break;
      case Shape::other_file: add("100644", blob("changed\n"), s.path); break;
      case Shape::tracked_folder:
        add("100644", blob("<p>site</p>\n"), s.path + "/index.html");
        break;
      case Shape::gitlink: add("160000", inner_commit, s.path); break;
      case Shape::folder_of_file: add("100644", blob("committed\n"), s.path + "/x.txt"); break;
    }
    const std::string index = "GIT_INDEX_FILE=" + (repo.path() / ".git" / "table-index").string();
    fs::remove(repo.path() / ".git" / "table-index");
    auto staged = testing::run_command(
        {"env", index, "git", "-C", repo.str(), "update-index", "--add", "--index-info"}, {}, info);
    EXPECT_EQ(staged.exit_code, 0) << staged.err;
    auto tree = testing::run_command({"env", index, "git", "-C", repo.str(), "write-tree"});
    std::vector<std::string> args = {
        "git", "-C", repo.str(), "commit-tree", std::string(trim(tree.out)), "-m", "a commit"};
    for (const auto& p : parents) {
      args.push_back("-p");
      args.push_back(p);
    }
    return std::string(trim(testing::run_command(args).out));
  }

  // main at `commit`, checked out.
  void check_out(const std::string& at) {
    repo.git({"update-ref", "refs/heads/main", at});
    repo.git({"reset", "-q", "--hard"});
  }

  // The history most commands need: B (before) on main, checked out, and W (written) after it on
  // the branch `incoming`; with `own`, main has a commit of its own on top of B (d.txt).
  void ahead(bool own = false) {
    b = commit(s.before, {});
    w = commit(s.written, {b});
    repo.git({"branch", "incoming", w});
    check_out(own ? commit(s.before, {b}, {{"d.txt", "d\n"}}) : b);
  }
  // W, then B after it on main, checked out (the commit that changed the path back), with `old`
  // at W.
  void behind() {
    w = commit(s.written, {});
    b = commit(s.before, {w});
    repo.git({"branch", "old", w});
    check_out(b);
  }

  void settings() const {
    if (s.hidden) repo.git({"config", "status.showUntrackedFiles", "no"});
  }

  void place() const {
    const fs::path at = repo.path() / s.path;
    switch (s.thing) {
      case Thing::file: repo.write(s.path, "mine\n"); break;
      case Thing::folder: repo.write(s.path + "/notes.txt", "mine\n"); break;
      case Thing::link:
        fs::create_directories(at.parent_path());
        fs::create_symlink(outside.path() / "target.txt", at);
        break;
      case Thing::file_in_folder: repo.write(s.path + "/" + s.inner, "MY_SECRET=42\n"); break;
      case Thing::inner_repository:
        fs::create_directories(at);
        fs::copy(outside.path() / "inner", at, fs::copy_options::recursive);
        break;
      case Thing::replaced_by_folder:
        fs::remove(at);
        repo.write(s.path + "/today.md", "mine\n");
        break;
      case Thing::unrelated: repo.write("build.log", "mine\n"); break;
    }
  }

  bool intact() const {
    const fs::path at = repo.path() / s.path;
    std::error_code ec;
    const auto holds = [&](const std::string& rel, const std::string& text) {
      return fs::is_regular_file(fs::symlink_status(repo.path() / rel, ec)) &&
             repo.read(rel) == text;
    };
    switch (s.thing) {
      case Thing::file: return holds(s.path, "mine\n");
      case Thing::folder: return holds(s.path + "/notes.txt", "mine\n");
      case Thing::link:
        return fs::is_symlink(fs::symlink_status(at, ec)) &&
               fs::read_symlink(at, ec) == outside.path() / "target.txt";
      case Thing::file_in_folder: return holds(s.path + "/" + s.inner, "MY_SECRET=42\n");
      case Thing::inner_repository:
        return fs::is_directory(at / ".git", ec) && holds(s.path + "/x.txt", "inner\n");
      case Thing::replaced_by_folder: return holds(s.path + "/today.md", "mine\n");
      case Thing::unrelated: return holds("build.log", "mine\n");
    }
    return false;
  }

  // The path a command that acts on one file is given: the written file.
  std::string written_file() const {
    return s.written == Shape::folder_of_file ? s.path + "/x.txt" : s.path;
  }
};

// What a command answered, whatever its type.
struct Answer {
  enum class Kind { success, conflict, failed, rejected } kind = Kind::rejected;
  std::string text;
};

Answer of(const Expected<GitResult>& r) {
  if (!r) return {Answer::Kind::rejected, r.error()};
  if (r->outcome == GitOutcome::success) return {Answer::Kind::success, ""};
  if (r->outcome == GitOutcome::conflict) return {Answer::Kind::conflict, ""};
  return {Answer::Kind::failed, r->raw_stderr.value_or("")};
}
Answer of(const Status& s) {
  if (!s) return {Answer::Kind::rejected, s.error()};
  return {Answer::Kind::success, ""};
}
Answer of(const Expected<AbortOutcome>& r) {
  if (!r) return {Answer::Kind::rejected, r.error()};
  if (r->aborted) return {Answer::Kind::success, ""};
  return {Answer::Kind::failed, "changed since the pause"};
}

// One way a writing command writes the working tree.
struct Variant {
  std::string command;  // its name in the command table
  std::string name;
  // Why a situation cannot arise for it, or nullptr.
  std::function<const char*(const Situation&)> cannot_arise;
  // Builds the history and state before the user's thing is placed.
  std::function<void(World&)> arrange;
  std::vector<std::string> plain_git;  // what a user would type, run after the thing is placed
  std::function<void(World&)> plain;   // or this, when a line is not enough (may be empty)
  std::function<Answer(World&)> run;
  OverwritingAction action;
  std::vector<std::string> other_refusals;  // texts of refusals of its own that may come first
  bool index_holds_written = false;         // the index holds the written shape (a discard)
};

const char* never(const Situation&) { return nullptr; }

// A paused rebase: main (B, then a commit of its own that changes c.txt, then one that writes the
// path) replayed onto a commit that changes c.txt otherwise, stopped at the first of them.
void paused_rebase(World& x) {
  x.b = x.commit(x.s.before, {});
  const std::string mine = x.commit(x.s.before, {x.b}, {{"c.txt", "mine\n"}});
  x.w = x.commit(x.s.written, {mine}, {{"c.txt", "mine\n"}});
  const std::string theirs = x.commit(x.s.before, {x.b}, {{"c.txt", "theirs\n"}});
  x.repo.git({"branch", "onto", theirs});
  x.check_out(x.w);
  x.repo.try_git({"-c", "core.editor=true", "rebase", "onto"});
  ASSERT_TRUE(fs::is_directory(x.repo.path() / ".git" / "rebase-merge"));
}

// A rebase (as `rebase -i -r` makes them, started from the console) paused at a `break` of the
// to-do, with `steps` (its lines) to go.
void paused_at_break(const TestRepo& repo, const std::string& steps) {
  repo.try_git({"-c", "sequence.editor=printf 'break\\n" + steps + "' >", "rebase", "-i", "HEAD"});
  ASSERT_TRUE(fs::is_directory(repo.path() / ".git" / "rebase-merge"));
}

// A paused revert: base (c.txt 1), a commit that changes the path, two that change c.txt (2, 3);
// `git revert` of the c.txt 1 to 2 commit and then of the path's commit stops at the first.
// `written_back`: the path's commit goes from the written shape to the before one (its revert
// writes the written shape); otherwise from before to written (an abort writes it back).
void paused_revert(World& x, bool written_back) {
  const Shape first = written_back ? x.s.written : x.s.before;
  const Shape then = written_back ? x.s.before : x.s.written;
  const std::string base = x.commit(first, {});
  const std::string path_commit = x.commit(then, {base});
  const std::string two = x.commit(then, {path_commit}, {{"c.txt", "2\n"}});
  const std::string three = x.commit(then, {two}, {{"c.txt", "3\n"}});
  x.w = written_back ? base : three;
  x.check_out(three);
  if (written_back) {
    x.repo.try_git({"revert", "--no-edit", two, path_commit});
  } else {
    x.repo.try_git({"revert", "--no-edit", path_commit, two});
  }
  ASSERT_TRUE(fs::exists(x.repo.path() / ".git" / "REVERT_HEAD"));
}

// The state a stash push or a discard starts from: HEAD at W; the index at B (`staged`) or at W;
// the working tree at B.
void changes_to_before(World& x, bool staged) {
  x.behind();
  x.check_out(x.w);
  x.repo.git({"read-tree", "-u", "--reset", x.b});
  if (!staged) x.repo.git({"read-tree", x.w});
}

// A stash entry made at W that changes the written file, with main then at B (which no longer
// has it as the entry's base does).
void stash_then_move(World& x) {
  x.behind();
  x.check_out(x.w);
  x.repo.write(x.written_file(), "stashed\n");
  x.repo.git({"stash", "push", "-q"});
  x.extra = x.repo.git({"rev-parse", "refs/stash"});
  x.extra = std::string(trim(x.extra));
  x.check_out(x.b);
}

// The remote a pull fetches from: B published and fetched, then W published behind its back.
void remote_ahead(World& x) {
  x.ahead();
  const std::string remote = (x.outside.path() / "remote.git").string();
  x.repo.git({"init", "-q", "--bare", remote});
  x.repo.git({"remote", "add", "origin", remote});
  x.repo.git({"push", "-q", "origin", "main"});
  x.repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
  x.repo.git({"push", "-q", "origin", x.w + ":refs/heads/main"});
}

// The remote's main as HEAD has it, and its branch `side` at the written commit, both merged by
// the pull: main follows them both (two branch.main.merge), as an octopus pull does.
void remote_side_merged_too(World& x) {
  x.ahead();
  const std::string remote = (x.outside.path() / "remote.git").string();
  x.repo.git({"init", "-q", "--bare", remote});
  x.repo.git({"remote", "add", "origin", remote});
  x.repo.git({"push", "-q", "origin", "main", x.w + ":refs/heads/side"});
  x.repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
  x.repo.git({"config", "--add", "branch.main.merge", "refs/heads/side"});
}

// A stash entry whose written files the working tree holds as they were: nothing else to stash
// can arise in the index arrangements when the user's thing is the tracked path itself.
const char* thing_is_the_tracked_file(const Situation& s) {
  if (s.before == Shape::none && s.written == Shape::file &&
      (s.thing == Thing::file || s.thing == Thing::link)) {
    return "the user's thing is the tracked file's own new content: discarding it is the command";
  }
  return nullptr;
}

Answer undo(World& x, const Json& action) {
  auto check = check_undo_blocking(x.repo.str(), action);
  if (!check) return {Answer::Kind::rejected, check.error()};
  if (check->status == UndoStatus::blocked || check->status == UndoStatus::stale)
    return {Answer::Kind::failed, check->reason};
  return of(run_undo_blocking(x.repo.str(), action, check->state));
}

std::vector<Variant> variants() {
  using A = OverwritingAction;
  const std::string uncommitted(kUncommittedChangesText);
  std::vector<Variant> v;
  v.push_back({"reset_to_commit",
               "the reset dialog's hard reset",
               never,
               [](World& x) { x.behind(); },
               {"reset", "--hard", "old"},
               {},
               [](World& x) { return of(reset_to_commit_blocking(x.repo.str(), x.w, "hard")); },
               A::reset,
               {}});
  v.push_back({"hard_reset_to",
               "hard_reset_to",
               never,
               [](World& x) { x.behind(); },
               {"reset", "--hard", "old"},
               {},
               [](World& x) { return of(hard_reset_to_blocking(x.repo.str(), x.w)); },
               A::undo,
               {uncommitted}});
  v.push_back({"switch_branch",
               "switch_branch",
               never,
               [](World& x) { x.ahead(); },
               {"checkout", "incoming"},
               {},
               [](World& x) { return of(switch_branch_blocking(x.repo.str(), "incoming")); },
               A::switch_branch,
               {}});
  v.push_back(
      {"create_branch",
       "create_branch at a newer commit",
       never,
       [](World& x) { x.ahead(); },
       {"checkout", "-b", "fresh", "incoming"},
       {},
       [](World& x) { return of(create_branch_blocking(x.repo.str(), "fresh", "incoming")); },
       A::switch_branch,
       {}});
  v.push_back({"undo_create_branch",
               "undo_create_branch",
               never,
               [](World& x) {
                 x.ahead();
                 x.repo.git({"checkout", "-q", "-b", "feature"});
               },
               {"checkout", "incoming"},
               {},
               [](World& x) {
                 return of(undo_create_branch_blocking(x.repo.str(), "feature", "incoming"));
               },
               A::switch_branch,
               {}});
  v.push_back({"merge_branch",
               "merge_branch, a fast-forward",
               never,
               [](World& x) { x.ahead(); },
               {"merge", "--no-edit", "incoming"},
               {},
               [](World& x) { return of(merge_branch_blocking(x.repo.str(), "incoming")); },
               A::merge,
               {}});
  v.push_back({"merge_branch",
               "merge_branch, a real merge",
               never,
               [](World& x) { x.ahead(true); },
               {"merge", "--no-edit", "incoming"},
               {},
               [](World& x) { return of(merge_branch_blocking(x.repo.str(), "incoming")); },
               A::merge,
               {}});
  v.push_back({"rebase_branch",
               "rebase_branch",
               never,
               [](World& x) { x.ahead(true); },
               {"-c", "core.editor=true", "rebase", "incoming"},
               {},
               [](World& x) { return of(rebase_branch_blocking(x.repo.str(), "incoming")); },
               A::rebase,
               {}});
  v.push_back({"continue_rebase",
               "continue_rebase, a later commit writes it",
               never,
               [](World& x) {
                 paused_rebase(x);
                 x.repo.write("c.txt", "resolved\n");
                 x.repo.git({"add", "c.txt"});
               },
               {"-c", "core.editor=true", "rebase", "--continue"},
               {},
               [](World& x) { return of(continue_rebase_blocking(x.repo.str())); },
               A::go_on,
               {}});
  v.push_back({"continue_rebase",
               "continue_rebase, a reset step puts it in place",
               never,
               [](World& x) {
                 x.ahead();
                 paused_at_break(x.repo, "reset incoming\\n");
               },
               {"-c", "core.editor=true", "rebase", "--continue"},
               {},
               [](World& x) { return of(continue_rebase_blocking(x.repo.str())); },
               A::go_on,
               {}});
  v.push_back({"continue_rebase",
               "continue_rebase, a merge step merges it",
               never,
               [](World& x) {
                 x.ahead(true);
                 paused_at_break(x.repo, "merge incoming\\n");
               },
               {"-c", "core.editor=true", "rebase", "--continue"},
               {},
               [](World& x) { return of(continue_rebase_blocking(x.repo.str())); },
               A::go_on,
               {}});
  v.push_back({"abort_rebase",
               "abort_rebase, paused before the commit that writes it",
               never,
               paused_rebase,
               {"rebase", "--abort"},
               {},
               [](World& x) { return of(abort_rebase_blocking(x.repo.str())); },
               A::abort,
               {}});
  v.push_back({"revert_to_commit",
               "revert_to_commit",
               never,
               [](World& x) { x.behind(); },
               {"revert", "--no-edit", "old..HEAD"},
               {},
               [](World& x) { return of(revert_to_commit_blocking(x.repo.str(), x.w)); },
               A::revert,
               {}});
  v.push_back({"continue_revert",
               "continue_revert, a later revert writes it",
               never,
               [](World& x) {
                 paused_revert(x, true);
                 x.repo.write("c.txt", "resolved\n");
                 x.repo.git({"add", "c.txt"});
               },
               {"-c", "core.editor=true", "revert", "--continue"},
               {},
               [](World& x) { return of(continue_revert_blocking(x.repo.str())); },
               A::go_on,
               {}});
  v.push_back({"abort_revert",
               "abort_revert, after a revert that took it away",
               never,
               [](World& x) { paused_revert(x, false); },
               {"revert", "--abort"},
               {},
               [](World& x) { return of(abort_revert_blocking(x.repo.str())); },
               A::abort,
               {}});
  v.push_back({"abort_merge",
               "abort_merge of a merge that took it away",
               never,
               [](World& x) {
                 x.w = x.commit(x.s.written, {});
                 const std::string ours = x.commit(x.s.written, {x.w}, {{"c.txt", "ours\n"}});
                 const std::string theirs = x.commit(x.s.before, {x.w}, {{"c.txt", "theirs\n"}});
                 x.repo.git({"branch", "other", theirs});
                 x.check_out(ours);
                 x.repo.try_git({"merge", "--no-edit", "other"});
                 ASSERT_TRUE(fs::exists(x.repo.path() / ".git" / "MERGE_HEAD"));
               },
               {"merge", "--abort"},
               {},
               [](World& x) { return of(abort_merge_blocking(x.repo.str())); },
               A::abort,
               {}});
  v.push_back({"pull",
               "pull, its fetch bringing the commit that writes it",
               never,
               remote_ahead,
               {"pull", "--no-rebase"},
               {},
               [](World& x) { return of(pull_blocking(x.repo.str())); },
               A::pull,
               {}});
  v.push_back({"pull",
               "pull of two branches, the second bringing the commit that writes it",
               never,
               remote_side_merged_too,
               {"pull", "--no-rebase"},
               {},
               [](World& x) { return of(pull_blocking(x.repo.str())); },
               A::pull,
               {}});
  v.push_back(
      {"stash",
       "stash of every tracked change",
       never,
       [](World& x) { changes_to_before(x, true); },
       {"stash", "push"},
       {},
       [](World& x) { return of(stash_blocking(x.repo.str(), std::nullopt, std::nullopt)); },
       A::save_stash,
       {}});
  v.push_back({"stash",
               "stash with every file ticked",
               never,
               [](World& x) { changes_to_before(x, true); },
               {},
               [](World& x) {
                 Args args = {"stash", "push", "--include-untracked", "--"};
                 auto rows = status_blocking(x.repo.str());
                 if (rows) {
                   for (const auto& row : *rows) args.push_back(row.path);
                 }
                 x.repo.try_git(args);
               },
               [](World& x) {
                 std::vector<std::string> ticked;
                 auto rows = status_blocking(x.repo.str());
                 if (!rows) return Answer{Answer::Kind::rejected, rows.error()};
                 for (const auto& row : *rows) ticked.push_back(row.path);
                 if (ticked.empty()) return Answer{Answer::Kind::failed, "nothing to tick"};
                 return of(stash_blocking(x.repo.str(), std::nullopt, ticked));
               },
               A::save_stash,
               {"nothing to tick"}});
  v.push_back({"apply_stash",
               "apply_stash of an entry that changes a file HEAD dropped",
               never,
               stash_then_move,
               {"stash", "apply", "stash@{0}"},
               {},
               [](World& x) { return of(apply_stash_blocking(x.repo.str(), "stash@{0}")); },
               A::stash,
               {}});
  v.push_back({"pop_stash",
               "pop_stash of such an entry",
               never,
               stash_then_move,
               {"stash", "pop", "stash@{0}"},
               {},
               [](World& x) { return of(pop_stash_blocking(x.repo.str(), "stash@{0}")); },
               A::stash,
               {}});
  v.push_back({"stash_pop",
               "stash_pop of such an entry",
               never,
               stash_then_move,
               {"stash", "pop"},
               {},
               [](World& x) { return of(stash_pop_blocking(x.repo.str())); },
               A::stash,
               {}});
  v.push_back({"discard_file",
               "discard_file of the written file",
               thing_is_the_tracked_file,
               [](World& x) { changes_to_before(x, false); },
               {},
               [](World& x) {
                 x.repo.try_git({"restore", "--", x.written_file()});
               },
               [](World& x) { return of(discard_file_blocking(x.repo.str(), x.written_file())); },
               A::discard,
               {},
               true});
  // The hunk commands patch a tracked file's lines with git's apply, which checks the file against
  // the patch and refuses anything else in its place.
  v.push_back({"discard_hunk",
               "discard_hunk of the written file's change",
               thing_is_the_tracked_file,
               [](World& x) { changes_to_before(x, false); },
               {},
               [](World& x) {
                 x.repo.try_git({"restore", "--", x.written_file()});
               },
               [](World& x) {
                 auto hunks = file_hunks_blocking(x.repo.str(), x.written_file());
                 if (!hunks) return Answer{Answer::Kind::rejected, hunks.error()};
                 if (hunks->hunks.empty()) return Answer{Answer::Kind::failed, "no hunk"};
                 return of(discard_hunk_blocking(x.repo.str(), x.written_file(),
                                                 ShownHunk{0, hunks->hunks[0]}));
               },
               A::discard,
               {"*"},
               true});
  v.push_back({"discard_hunk_lines",
               "discard_hunk_lines of all the change's lines",
               thing_is_the_tracked_file,
               [](World& x) { changes_to_before(x, false); },
               {},
               [](World& x) {
                 x.repo.try_git({"restore", "--", x.written_file()});
               },
               [](World& x) {
                 auto hunks = file_hunks_blocking(x.repo.str(), x.written_file());
                 if (!hunks) return Answer{Answer::Kind::rejected, hunks.error()};
                 if (hunks->hunks.empty()) return Answer{Answer::Kind::failed, "no hunk"};
                 const std::string& text = hunks->hunks[0];
                 std::vector<std::uint64_t> lines;
                 const auto count = split_lines(text).size();
                 for (std::uint64_t i = 1; i < count; ++i) lines.push_back(i);
                 return of(discard_hunk_lines_blocking(x.repo.str(), x.written_file(),
                                                       ShownHunk{0, text}, lines));
               },
               A::discard,
               {"*"},
               true});
  v.push_back({"run_undo",
               "run_undo of a pull",
               never,
               [](World& x) { x.behind(); },
               {"reset", "--hard", "old"},
               {},
               [](World& x) {
                 return undo(x, Json{{"kind", "pull"}, {"targetHash", x.w}});
               },
               A::undo,
               {uncommitted}});
  v.push_back({"run_undo",
               "run_undo of a reset",
               never,
               [](World& x) { x.ahead(); },
               {"reset", "--hard", "incoming"},
               {},
               [](World& x) {
                 return undo(x, Json{{"kind", "reset"}, {"targetHash", x.w}, {"mode", "hard"}});
               },
               A::undo,
               {uncommitted}});
  v.push_back({"run_undo",
               "run_undo of a stash",
               never,
               stash_then_move,
               {"stash", "pop"},
               {},
               [](World& x) {
                 return undo(x, Json{{"kind", "stash"}, {"stashCommit", x.extra}});
               },
               A::undo,
               {}});
  v.push_back({"run_undo",
               "run_undo of a switch",
               never,
               [](World& x) { x.ahead(); },
               {"checkout", "incoming"},
               {},
               [](World& x) {
                 return undo(x, Json{{"kind", "switchBranch"}, {"targetBranch", "incoming"}});
               },
               A::undo,
               {}});
  v.push_back(
      {"run_undo",
       "run_undo of a branch's creation",
       never,
       [](World& x) {
         x.ahead();
         x.repo.git({"checkout", "-q", "-b", "feature"});
       },
       {"checkout", "incoming"},
       {},
       [](World& x) {
         return undo(
             x, Json{{"kind", "createBranch"}, {"name", "feature"}, {"startPoint", "incoming"}});
       },
       A::undo,
       {}});
  v.push_back({"run_undo",
               "run_undo of a push (the revert of what it pushed)",
               never,
               [](World& x) {
                 x.behind();
                 const std::string remote = (x.outside.path() / "remote.git").string();
                 x.repo.git({"init", "-q", "--bare", remote});
                 x.repo.git({"remote", "add", "origin", remote});
                 x.repo.git({"push", "-q", "-u", "origin", "main"});
               },
               {"revert", "--no-edit", "old..HEAD"},
               {},
               [](World& x) {
                 return undo(x, Json{{"kind", "push"}, {"targetHash", x.w}});
               },
               A::undo,
               {}});
  return v;
}

struct Cell {
  bool arises = false;
  bool plain_lost = false;
  bool kept = false;
  bool refused = false;
  bool ran = false;
  std::string failure;  // why the cell fails; empty when it passes
};

Cell run_cell(const Variant& v, const Situation& s) {
  Cell cell;
  if (v.cannot_arise(s)) return cell;
  cell.arises = true;
  const bool in_the_way = !s.named.empty();
  // The fault: what plain git does to the user's thing.
  if (in_the_way) {
    World plain(s);
    v.arrange(plain);
    plain.settings();
    plain.place();
    if (v.plain) {
      v.plain(plain);
    } else {
      plain.repo.try_git(v.plain_git);
    }
    cell.plain_lost = !plain.intact();
  }
  World x(s);
  v.arrange(x);
  x.settings();
  x.place();
  const std::string head = x.repo.head();
  const Answer answer = v.run(x);
  cell.kept = x.intact();
  std::string why;
  if (!cell.kept) why += "the user's thing is gone; ";
  if (!in_the_way) {
    // Nothing is in the way: the guard says nothing (the command runs, or git answers as it
    // would without the guard).
    cell.ran = answer.kind == Answer::Kind::success || answer.kind == Answer::Kind::conflict;
    if (answer.text.starts_with("these files aren't tracked"))
      why += "refused with nothing in the way: " + answer.text + "; ";
  } else {
    // Where the index holds the written file (a discard), the folder in its place holds nothing
    // tracked: it is named whole.
    const std::string named =
        v.index_holds_written && s.before == Shape::tracked_folder ? s.path : s.named;
    const std::string ours = untracked_in_the_way_text({named}, v.action);
    bool expected = answer.text == ours;
    for (const auto& other : v.other_refusals) {
      if (other == "*" || answer.text == other) expected = true;
    }
    const bool refused =
        answer.kind == Answer::Kind::failed || answer.kind == Answer::Kind::rejected;
    cell.refused = refused && answer.text == ours;
    if (!refused || !expected) why += "answered \"" + answer.text + "\", not \"" + ours + "\"; ";
    if (x.repo.head() != head) why += "HEAD moved; ";
  }
  cell.failure = why;
  return cell;
}

TEST(WorktreeGuard, NoWritingCommandTakesAFileGitDoesNotHold) {
  const std::vector<Variant> all = variants();
  // The writers: every command of commands.txt whose row in the command table is not marked as
  // leaving the tree alone (a command without a row has none of the marks, and writes).
  std::map<std::string, WorkingTree> marked;
  for (const auto& row : async_commands()) marked.emplace(row.name, row.tree);
  std::set<std::string> writers;
  for (const auto& command : testing::contract().commands) {
    const auto row = marked.find(command.name);
    if (row == marked.end() || row->second == WorkingTree::writes) writers.emplace(command.name);
  }
  // The two tour-marker commands the dispatcher answers itself write no repository.
  writers.erase("check_tour_offered");
  writers.erase("mark_tour_offered");
  std::set<std::string> covered;
  for (const auto& v : all) {
    covered.insert(v.command);
    EXPECT_TRUE(writers.contains(v.command)) << v.command << " is not a writer in the table";
  }
  for (const auto& name : writers) {
    EXPECT_TRUE(covered.contains(name)) << name << " writes the working tree and has no cases here";
  }
  EXPECT_EQ(testing::name_differences(writers, covered, "the guard's cases"), "");

  const auto& sits = situations();
  // The cells are independent repositories: as many run at once as the machine has processors
  // (each waits mostly for git).
  std::vector<Cell> cells(all.size() * sits.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < cells.size(); i = next++)
      cells[i] = run_cell(all[i / sits.size()], sits[i % sits.size()]);
  };
  std::vector<std::thread> workers;
  for (unsigned n = 0; n < std::max(2u, std::thread::hardware_concurrency()); ++n)
    workers.emplace_back(work);
  for (auto& t : workers) t.join();

  std::size_t arising = 0, refused = 0, ran = 0, plain_losses = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Variant& v = all[i / sits.size()];
    const Situation& s = sits[i % sits.size()];
    const Cell& c = cells[i];
    if (!c.arises) continue;
    ++arising;
    if (c.refused) ++refused;
    if (c.ran) ++ran;
    if (c.plain_lost) ++plain_losses;
    EXPECT_EQ(c.failure, "") << v.name << ", " << s.name;
  }
  std::printf(
      "working-tree guard table: %zu commands (%zu ways of writing) x %zu situations = %zu cells, "
      "%zu that can arise; %zu refused with the guard's text, %zu run with nothing in the way; "
      "plain git lost the user's file in %zu\n",
      writers.size(), all.size(), sits.size(), cells.size(), arising, refused, ran, plain_losses);
}

// With submodule.recurse set, git checks a submodule out with the superproject, and writes over
// the submodule's ignored files as it would over the superproject's: what the submodule's checkout
// would write over is named below its folder. Without it, git leaves the submodule alone.
TEST(WorktreeGuard, ASubmoduleCheckedOutWithTheSuperprojectIsAskedAboutToo) {
  struct Case {
    const char* name;
    std::function<Expected<GitResult>(const TestRepo&, const std::string&)> run;
    OverwritingAction action;
  };
  const std::vector<Case> cases = {
      {"switch_branch",
       [](const TestRepo& r, const std::string&) {
         return switch_branch_blocking(r.str(), "bump");
       },
       OverwritingAction::switch_branch},
      {"create_branch",
       [](const TestRepo& r, const std::string&) {
         return create_branch_blocking(r.str(), "fresh", "bump");
       },
       OverwritingAction::switch_branch},
      {"hard_reset_to",
       [](const TestRepo& r, const std::string& bump) {
         return hard_reset_to_blocking(r.str(), bump);
       },
       OverwritingAction::undo},
  };
  for (const bool recurse : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (recurse ? ", recursing" : ", not recursing"));
      TestRepo lib;
      lib.write(".gitignore", ".env\n");
      lib.git({"add", ".gitignore"});
      lib.git({"commit", "-q", "-m", "lib"});
      TestRepo top;
      top.commit_file("a.txt", "a\n", "base");
      top.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.str(), "lib"});
      top.git({"commit", "-q", "-m", "add lib"});
      // The branch `bump` moves the submodule to a commit that force-adds a shared .env.
      const fs::path inner = top.path() / "lib";
      testing::write_file(inner / ".env", "TEAM\n");
      testing::run_command({"git", "-C", inner.string(), "add", "-f", ".env"});
      testing::run_command({"git", "-C", inner.string(), "commit", "-q", "-m", "shared env"});
      top.git({"checkout", "-q", "-b", "bump"});
      top.git({"add", "lib"});
      top.git({"commit", "-q", "-m", "bump lib"});
      const std::string bump = top.head();
      top.git({"checkout", "-q", "main"});
      testing::run_command({"git", "-C", inner.string(), "checkout", "-q", "HEAD~1"});
      testing::write_file(inner / ".env", "MY_SECRET=42\n");
      if (recurse) top.git({"config", "submodule.recurse", "true"});
      auto answer = c.run(top, bump);
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(top.read("lib/.env"), "MY_SECRET=42\n");
      if (recurse) {
        EXPECT_EQ(answer->outcome, GitOutcome::failed);
        EXPECT_EQ(answer->raw_stderr.value_or(""),
                  untracked_in_the_way_text({"lib/.env"}, c.action));
      } else {
        EXPECT_EQ(answer->outcome, GitOutcome::success) << answer->raw_stderr.value_or("");
      }
    }
  }
}

// The steps of a rebase to-do beyond picks, each over a user's ignored config.local: a step that
// writes it is refused before git runs (git's own continue overwrites the file or, after a
// later step drops it from the index, deletes it), and the steps that write nothing of it go on.
TEST(WorktreeGuard, TheStepsOfARebaseToDoAreAskedAbout) {
  struct Case {
    const char* name;
    // Makes the history from `base` (a.txt, and .gitignore naming config.local) and pauses the
    // rebase; returns nothing, the repository at its pause.
    std::function<void(TestRepo&)> pause;
    bool refused;
  };
  // A commit of config.local ("theirs"), on top of HEAD, by force; HEAD goes back.
  const auto commit_config_elsewhere = [](TestRepo& r, const std::string& branch) {
    r.git({"checkout", "-q", "-b", branch});
    r.write("config.local", "theirs\n");
    r.git({"add", "-f", "config.local"});
    r.git({"commit", "-q", "-m", "config.local"});
    r.git({"checkout", "-q", "main"});
    std::filesystem::remove(r.path() / "config.local");
  };
  // A merge of a side branch made with config.local added, then a commit that untracks it; HEAD
  // goes back to before the merge, where `rebase -i -r main~3` starts. Returns the two commits.
  const auto merge_with_config_then_untrack = [](TestRepo& r) {
    r.git({"checkout", "-q", "-b", "side"});
    r.commit_file("s.txt", "s\n", "side");
    r.git({"checkout", "-q", "main"});
    r.commit_file("m.txt", "m\n", "main");
    r.git({"merge", "-q", "--no-commit", "side"});
    r.write("config.local", "theirs\n");
    r.git({"add", "-f", "config.local"});
    r.git({"commit", "-q", "-m", "merge, with config.local"});
    std::string merge(trim(r.git({"rev-parse", "HEAD"})));
    r.git({"rm", "-q", "--cached", "config.local"});
    r.git({"commit", "-q", "-m", "untrack config.local"});
    std::string untrack(trim(r.git({"rev-parse", "HEAD"})));
    std::filesystem::remove(r.path() / "config.local");
    r.git({"reset", "-q", "--hard", "HEAD~2"});
    return std::pair{std::move(merge), std::move(untrack)};
  };
  const std::vector<Case> cases = {
      {"a reset to a commit that holds it",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "keep");
         paused_at_break(r, "reset keep # config.local\\n");
       },
       true},
      {"a reset to a label made before the pause, of a state that held it",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "keep");
         const std::string keep(trim(r.git({"rev-parse", "keep"})));
         paused_at_break(r, "reset " + keep +
                                "\\nlabel held\\nexec git rm -q --cached config.local && git commit"
                                " -q -m untrack\\nbreak\\nreset held\\n");
         r.try_git({"-c", "core.editor=true", "rebase", "--continue"});  // to the second break
         ASSERT_TRUE(fs::exists(r.path() / ".git" / "refs" / "rewritten" / "held"));
       },
       true},
      {"a merge of a branch that holds it",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "side");
         r.commit_file("d.txt", "d\n", "own");
         paused_at_break(r, "merge side # Merge branch side\\n");
       },
       true},
      {"a merge -C that goes forward to a merge that added it",
       [&](TestRepo& r) {
         const auto [merge, untrack] = merge_with_config_then_untrack(r);
         // The to-do `rebase -i -r main~3` makes, stopped before the merge.
         paused_at_break(r,
                         "merge -C " + merge + " side # merge\\npick " + untrack + " untrack\\n");
         // The label the to-do made of the side branch's tip before the pause.
         r.git({"update-ref", "refs/rewritten/side", "side"});
       },
       true},
      // git splits a step's words at ASCII blanks only: a label keeps the other bytes of the
      // branch it is named after, a no-break space among them.
      {"a reset to a label with a no-break space in its name, made before the pause",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "keep");
         paused_at_break(r, "reset held\xC2\xA0x # config.local\\n");
         r.git({"update-ref", "refs/rewritten/held\xC2\xA0x", "keep"});
       },
       true},
      {"a reset to a label named in bytes that are not UTF-8, made before the pause",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "keep");
         paused_at_break(r, "reset caf\xE9\\n");
         r.git({"update-ref", "refs/rewritten/caf\xE9", "keep"});
       },
       true},
      // git writes the to-do out in its own form when the rebase starts; an editor opened on the
      // file itself during the pause leaves it as typed: a `merge -C` or `fixup -C` with the
      // commit written against the flag, which git's continue reads as the flag and the commit.
      {"a merge -C written against its commit, going forward to a merge that added it",
       [&](TestRepo& r) {
         const std::string merge(
             trim(r.git({"rev-parse", "--short", merge_with_config_then_untrack(r).first})));
         paused_at_break(r, "");
         r.write(".git/rebase-merge/git-rebase-todo", "merge -C" + merge + " side # merge\n");
       },
       true},
      {"a fixup -C written against the commit that adds it",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "keep");
         const std::string keep(trim(r.git({"rev-parse", "--short", "keep"})));
         paused_at_break(r, "");
         r.write(".git/rebase-merge/git-rebase-todo", "fixup -C" + keep + " config.local\n");
       },
       true},
      {"a reset to a commit that holds it, in a to-do saved with CRLF line ends",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "keep");
         paused_at_break(r, "");
         r.write(".git/rebase-merge/git-rebase-todo", "exec true\r\nreset keep\r\n");
       },
       true},
      {"a reset to a label a step to come makes, named as a branch that holds it",
       [&](TestRepo& r) {
         commit_config_elsewhere(r, "here");
         paused_at_break(r, "label here\\nreset here\\n");
       },
       false},
      {"the steps that write nothing, and a user's command",
       [&](TestRepo& r) {
         paused_at_break(r,
                         "label mark\\nupdate-ref refs/heads/marked\\nexec echo ran > ran.log\\n");
       },
       false},
  };
  const auto paused = [](const Case& c, TestRepo& r) {
    r.write(".gitignore", "config.local\nran.log\n");
    r.commit_file("a.txt", "a\n", "base");
    r.git({"add", ".gitignore"});
    r.git({"commit", "-q", "-m", "ignore"});
    c.pause(r);
    r.write("config.local", "mine\n");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      TestRepo plain;
      paused(c, plain);
      plain.try_git({"-c", "core.editor=true", "rebase", "--continue"});
      EXPECT_FALSE(fs::exists(plain.path() / "config.local") &&
                   plain.read("config.local") == "mine\n")
          << "git's own continue kept the file";
    }
    TestRepo r;
    paused(c, r);
    const std::string head = r.head();
    auto answer = continue_rebase_blocking(r.str());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(r.read("config.local"), "mine\n");
    if (c.refused) {
      EXPECT_EQ(answer->raw_stderr.value_or(""),
                untracked_in_the_way_text({"config.local"}, OverwritingAction::go_on));
      EXPECT_EQ(r.head(), head);
      EXPECT_TRUE(fs::is_directory(r.path() / ".git" / "rebase-merge"));
    } else {
      EXPECT_EQ(answer->outcome, GitOutcome::success) << answer->raw_stderr.value_or("");
      EXPECT_FALSE(fs::is_directory(r.path() / ".git" / "rebase-merge"));
    }
  }
}

// A paused am keeps its mails in .git/rebase-apply (with `applying`): the rebase's continue does not
// go on with it (git says so), so a mail made from a commit of this repository is no reason to
// refuse, and the user's file stays.
TEST(WorktreeGuard, AnAmIsNotGoneOnWithByTheRebasesContinue) {
  TestRepo r;
  r.write(".gitignore", "config.local\n");
  r.commit_file("a.txt", "a\n", "base");
  r.git({"add", ".gitignore"});
  r.git({"commit", "-q", "-m", "ignore"});
  r.commit_file("a.txt", "a\nb\n", "two");
  r.write("config.local", "theirs\n");
  r.git({"add", "-f", "config.local"});
  r.git({"commit", "-q", "-m", "config.local"});
  TempDir mails;
  r.git({"format-patch", "-q", "-2", "-o", mails.str()});
  r.git({"reset", "-q", "--hard", "HEAD~2"});
  r.commit_file("a.txt", "a\nc\n", "local");
  std::vector<std::string> am = {"am", "-q"};
  for (const auto& mail : fs::directory_iterator(mails.path())) am.push_back(mail.path().string());
  std::sort(am.begin() + 2, am.end());
  r.try_git(am);
  ASSERT_TRUE(fs::exists(r.path() / ".git" / "rebase-apply" / "applying"));
  r.write("config.local", "mine\n");

  auto answer = continue_rebase_blocking(r.str());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->outcome, GitOutcome::failed);
  EXPECT_NE(answer->raw_stderr.value_or("").find("It looks like 'git am' is in progress"),
            std::string::npos)
      << answer->raw_stderr.value_or("");
  EXPECT_EQ(r.read("config.local"), "mine\n");
}

// The refusal names each path once, a folder on the way as itself, and tracked paths never.
TEST(WorktreeGuard, NamesTheUntrackedPathsOnly) {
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

  auto paths = untracked_in_the_way(repo.str(), "HEAD", older);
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

// A folder git would remove to write a file: the files it holds that the index doesn't, one by one
// where it holds tracked ones too; an empty folder is nobody's loss.
TEST(WorktreeGuard, WalksTheFolderAFileIsWrittenOver) {
  TestRepo repo;
  repo.commit_file("site", "a file\n", "a file");
  const std::string older = repo.head();
  repo.git({"rm", "-q", "site"});
  repo.write("site/index.html", "i\n");
  repo.write("site/deep/page.html", "p\n");
  repo.git({"add", "site"});
  repo.git({"commit", "-q", "-m", "a folder"});
  repo.write("site/deep/draft.html", "mine\n");
  repo.write("site/mine/a.txt", "mine\n");
  fs::create_directories(repo.path() / "site" / "empty");
  auto paths = untracked_in_the_way(repo.str(), older);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(*paths, (std::vector<std::string>{"site/deep/draft.html", "site/mine"}));
}

// A chosen-files stash whose untracked file was written again: git would apply the tracked part
// and then stop on the untracked one, half applied, with every retry refused. The guard refuses
// before anything is applied, and once the file is moved the entry applies whole.
TEST(WorktreeGuard, AStashsUntrackedPartIsCheckedBeforeAnythingIsApplied) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");
  auto stashed =
      stash_blocking(repo.str(), std::nullopt, std::vector<std::string>{"a.txt", "new.txt"});
  ASSERT_TRUE(stashed && stashed->outcome == GitOutcome::success);
  repo.write("new.txt", "written again\n");

  TestRepo plain;
  plain.commit_file("a.txt", "a\n", "base");
  plain.write("a.txt", "changed\n");
  plain.write("new.txt", "new\n");
  plain.git({"stash", "push", "-q", "--include-untracked", "--", "a.txt", "new.txt"});
  plain.write("new.txt", "written again\n");
  EXPECT_NE(plain.try_git({"stash", "apply"}).exit_code, 0);
  EXPECT_EQ(plain.read("a.txt"), "changed\n");  // half applied

  auto applied = apply_stash_blocking(repo.str(), "stash@{0}");
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied->outcome, GitOutcome::failed);
  EXPECT_EQ(applied->raw_stderr, untracked_in_the_way_text({"new.txt"}, OverwritingAction::stash));
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  EXPECT_EQ(repo.read("new.txt"), "written again\n");

  fs::rename(repo.path() / "new.txt", repo.path() / "kept.txt");
  auto again = apply_stash_blocking(repo.str(), "stash@{0}");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->outcome, GitOutcome::success) << again->raw_stderr.value_or("");
  EXPECT_EQ(repo.read("a.txt"), "changed\n");
  EXPECT_EQ(repo.read("new.txt"), "new\n");
}

// An apply or a pop that stops on conflicts answers them as a merge does, with the entry as the
// target; a pop keeps the entry.
TEST(WorktreeGuard, AStashThatConflictsAnswersTheConflict) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "stashed\n");
  repo.git({"stash", "push", "-q"});
  repo.commit_file("a.txt", "committed\n", "moved on");
  for (const bool pop : {false, true}) {
    auto answer = pop ? pop_stash_blocking(repo.str(), "stash@{0}")
                      : apply_stash_blocking(repo.str(), "stash@{0}");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->outcome, GitOutcome::conflict) << answer->raw_stderr.value_or("");
    EXPECT_EQ(answer->data,
              (Json{{"branch", "main"}, {"files", {"a.txt"}}, {"target", "stash@{0}"}}));
    EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
    repo.git({"reset", "-q", "--hard"});
  }
}

// Status lists what a folder that replaced a tracked file holds, as git status -uall would.
TEST(WorktreeGuard, StatusListsTheFolderThatReplacedATrackedFile) {
  // The tracked file's state before the user replaced it by a folder, and the files made in it.
  struct Case {
    const char* name;
    bool staged_change;  // a change of the file staged before it went
    bool added;          // the file only added to the index, never committed
    std::string label;   // the file's row
    std::vector<std::string> inside;
  };
  const std::string latin1 = "caf\xe9.md";  // a name that is not UTF-8, as git gives it
  const std::vector<Case> cases = {
      {"deleted", false, false, "deleted", {"notes/later/b.md", "notes/today.md"}},
      {"staged, then deleted", true, false, "staged (+ deleted unstaged)", {"notes/today.md"}},
      {"added, then deleted", false, true, "staged (+ deleted unstaged)", {"notes/today.md"}},
      {"deleted, a name that is not UTF-8 inside", false, false, "deleted", {"notes/" + latin1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    if (c.added) {
      repo.commit_file("other", "o\n", "other");
      repo.write("notes", "n\n");
      repo.git({"add", "notes"});
    } else {
      repo.commit_file("notes", "n\n", "notes");
    }
    if (c.staged_change) {
      repo.write("notes", "changed\n");
      repo.git({"add", "notes"});
    }
    fs::remove(repo.path() / "notes");
    for (const auto& path : c.inside) repo.write(path, "mine\n");
    auto rows = status_blocking(repo.str());
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1 + c.inside.size());
    EXPECT_EQ((*rows)[0].path, "notes");
    EXPECT_EQ((*rows)[0].status_label, c.label);
    for (std::size_t k = 0; k < c.inside.size(); ++k) {
      const FileStatus& row = (*rows)[k + 1];
      EXPECT_EQ(row.path, c.inside[k]);
      EXPECT_EQ(row.status_label, "untracked");
      EXPECT_EQ(row.path_lossy, !is_valid_utf8(c.inside[k]));
      // The row's path is the one on disk: the page acts on it.
      EXPECT_TRUE(fs::exists(repo.path() / fs::path(row.path))) << row.path;
    }
  }
}

}  // namespace
}  // namespace quarvel
