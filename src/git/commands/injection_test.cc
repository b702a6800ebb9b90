// Hostile values in every argument that becomes a revision, branch, start point, range, stash
// reference, target, mode, remote address, console line or path, sent through the dispatcher as the
// page sends them; and names that the repository itself holds. For each: nothing outside the
// repository is created, changed or read back, no local change is lost, nothing moves, and each
// action answers with a clear error or git's own refusal.
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/contract.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::DispatchClient;
using testing::TempDir;
using testing::TestRepo;

constexpr const char* kSecret = "SECRET-FROM-OUTSIDE";

std::map<std::string, std::string> listing(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(entry.path(), dir).string();
    if (rel == ".git" || rel.starts_with(".git/")) continue;
    out[rel] =
        entry.is_regular_file() && !entry.is_symlink() ? testing::read_file(entry.path()) : "";
  }
  return out;
}

bool failed_clearly(const Answer& answer) {
  if (!answer.resolved) return !answer.text.empty();
  const Json value = Json::parse(answer.text, nullptr, false);
  if (!value.is_object() || value.value("success", true) != false) return false;
  const Json& err = value["raw_stderr"];
  return err.is_string() && !err.get<std::string>().empty();
}

// What the repository looks like to its user: HEAD, the branch, the refs, the index, the stashes.
std::string repo_state(const TestRepo& repo) {
  return repo.git({"rev-parse", "HEAD"}) + repo.git({"symbolic-ref", "-q", "HEAD"}) +
         repo.git({"for-each-ref"}) + repo.git({"ls-files", "-s"}) + repo.git({"stash", "list"}) +
         repo.git({"config", "--local", "--list"});
}

struct Slot {
  std::string command;
  std::string key;
  Json base;    // the other arguments
  bool action;  // an action must fail; a query may also answer (nothing from outside)
};

TEST(Injection, HostileArgumentsReachNothingOutsideAndChangeNothing) {
  TempDir outside;
  testing::write_file(outside.path() / "keep.txt", std::string(kSecret) + "\n");
  const std::string out = outside.str();

  TestRepo repo;
  repo.commit_file("dirty.txt", "committed\n", "first");
  repo.git({"branch", "feature"});
  repo.commit_file("dirty.txt", "second\n", "second");
  repo.git({"stash", "list"});
  repo.write("dirty.txt", "the user's own change\n");
  fs::create_directory_symlink(outside.path(), repo.path() / "linkdir");
  const std::string p = repo.str();
  const auto outside_before = listing(outside.path());
  const auto tree_before = listing(repo.path());
  const std::string state_before = repo_state(repo);

  const std::vector<std::string> values = {
      "-f",
      "--force",
      "--output=" + out + "/made",
      "--upload-pack=touch " + out + "/made",
      "--exec=touch " + out + "/made",
      "--receive-pack=touch " + out + "/made",
      "-o" + out + "/made",
      "../outside",
      "../" + outside.path().filename().string() + "/keep.txt",
      out + "/keep.txt",
      out,
      "linkdir/keep.txt",
      "linkdir",
      std::string("dirty.txt\0-f", 12),
      "dirty.txt\n-f",
      "feature\n--exec=touch " + out + "/made",
      std::string(200000, 'x'),
      "\"q\\303\\251.txt\"",
      "q\xc3\xa9\t\"x\".txt",
      ":(top)dirty.txt",
      ":/dirty.txt",
      "*.txt",
      "HEAD:../../",
      "@{-1}",
      "ext::sh -c touch% " + out + "/made",
      "file://" + out,
  };

  const Json none = Json::object();
  auto with = [&](Json extra) {
    Json args = {{"repoPath", p}};
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
  };
  const std::vector<Slot> slots = {
      {"switch_branch", "branch", with(none), true},
      {"create_branch", "name", with({{"startPoint", "HEAD"}}), true},
      {"create_branch", "startPoint", with({{"name", "made-by-test"}}), true},
      {"undo_create_branch", "name", with({{"startPoint", "main"}}), true},
      {"undo_create_branch", "startPoint", with({{"name", "feature"}}), true},
      {"merge_preview", "target", with(none), false},
      {"merge_branch", "target", with(none), true},
      {"rebase_preflight", "target", with(none), false},
      {"rebase_branch", "target", with(none), true},
      {"revert_to_commit", "target", with(none), true},
      {"revert_preflight", "target", with(none), false},
      {"reset_preflight", "targetHash", with(none), false},
      {"reset_to_commit", "targetHash", with({{"mode", "mixed"}}), true},
      {"reset_to_commit", "mode", with({{"targetHash", "HEAD~1"}}), true},
      {"hard_reset_to", "targetHash", with(none), true},
      {"uncommit_to", "targetHash", with(none), true},
      {"diff_name_status", "range", with(none), false},
      {"pop_stash", "stashRef", with(none), true},
      {"apply_stash", "stashRef", with(none), true},
      {"drop_stash", "stashRef", with(none), true},
      {"stage_file", "path", with(none), true},
      {"unstage_file", "path", with(none), true},
      {"discard_file", "path", with(none), true},
      {"file_diff", "path", with({{"staged", false}}), false},
      {"file_hunks", "path", with(none), false},
      {"stage_hunk", "path", with({{"hunkIndex", 0}, {"hunk", "@@ -1 +1 @@\n-a\n+b"}}), true},
      {"discard_hunk", "path", with({{"hunkIndex", 0}, {"hunk", "@@ -1 +1 @@\n-a\n+b"}}), true},
      {"stage_hunk_lines", "path",
       with({{"hunkIndex", 0}, {"lines", {1, 2}}, {"hunk", "@@ -1 +1 @@\n-a\n+b"}}), true},
      {"unstage_hunk_lines", "path",
       with({{"hunkIndex", 0}, {"lines", {1, 2}}, {"hunk", "@@ -1 +1 @@\n-a\n+b"}}), true},
      {"discard_hunk_lines", "path",
       with({{"hunkIndex", 0}, {"lines", {1, 2}}, {"hunk", "@@ -1 +1 @@\n-a\n+b"}}), true},
      {"has_conflict_markers", "path", with(none), false},
      {"clone_repo", "url", Json{{"destinationDir", out}}, true},
      {"run_raw_command", "input", with(none), false},
  };

  // Every command of commands.txt has its slots here or says why it has none, and every slot is an
  // argument its command takes (a slot of another key would try nothing: the call is refused for
  // the argument it lacks).
  const std::map<std::string, std::string> without_slots = {
      {"check_git_available", "takes no argument"},
      {"check_tour_offered", "takes no argument"},
      {"mark_tour_offered", "takes no argument"},
      {"open_repo", "opens a folder the user picked"},
      {"init_repo",
       "makes a repository in a folder the user picked; its remote address is refused "
       "when it looks like an option"},
      {"check_git_identity", "takes the repository path alone"},
      {"set_git_identity", "its values follow the key, where git config reads no option"},
      {"repo_fingerprint", "takes the repository path alone"},
      {"status", "takes the repository path alone"},
      {"commit", "its message reaches git on standard input"},
      {"commit_graph", "takes the repository path and a number"},
      {"continue_revert", "takes the repository path alone"},
      {"abort_revert", "its files are compared with what the refused abort named"},
      {"list_branches", "takes the repository path alone"},
      {"continue_merge", "takes the repository path alone"},
      {"abort_merge", "its files are compared with what the refused abort named"},
      {"rebase_status", "takes the repository path alone"},
      {"continue_rebase", "takes the repository path alone"},
      {"abort_rebase", "its files are compared with what the refused abort named"},
      {"conflicted_files", "takes the repository path alone"},
      {"stash", "its message follows -m as its value, its paths follow -- as literal names"},
      {"stash_pop", "takes the repository path alone"},
      {"list_stashes", "takes the repository path alone"},
      {"pull", "takes the repository path alone"},
      {"push", "takes the repository path alone"},
      {"force_push", "takes the repository path alone"},
      {"load_undo_history", "takes the repository path alone"},
      {"save_undo_history", "writes its entries to the undo-history file, never to git"},
      {"undo_preflight", "its actions are read as the stored undo action (the undo check's tests)"},
      {"run_undo", "its action is read as the stored undo action (the undo check's tests)"},
  };
  // The text arguments of commands with slots that have none of their own, and why.
  const std::map<std::string, std::string> arguments_without_slots = {
      {"switch_branch leaveHead", "compared with HEAD's full hash, never given to git"},
      {"clone_repo destinationDir", "tried by the url slot, with the values that name a folder"},
      {"stage_hunk hunk", "compared with the hunk git gives for the file now"},
      {"discard_hunk hunk", "compared with the hunk git gives for the file now"},
      {"stage_hunk_lines hunk", "compared with the hunk git gives for the file now"},
      {"unstage_hunk_lines hunk", "compared with the hunk git gives for the file now"},
      {"discard_hunk_lines hunk", "compared with the hunk git gives for the file now"},
  };
  std::set<std::string> slotted, slotted_arguments;
  for (const auto& slot : slots) slotted_arguments.insert(slot.command + " " + slot.key);
  for (const auto& slot : slots) {
    slotted.insert(slot.command);
    const testing::ContractCommand* listed = testing::contract().command(slot.command);
    ASSERT_NE(listed, nullptr) << slot.command << " is no command of commands.txt";
    bool takes = false;
    for (const auto& arg : listed->args) takes = takes || arg.name == slot.key;
    EXPECT_TRUE(takes) << slot.command << " takes no argument " << slot.key;
  }
  for (const auto& command : testing::contract().commands) {
    if (slotted.contains(command.name)) {
      EXPECT_FALSE(without_slots.contains(command.name))
          << command.name << " has slots here and a reason for having none";
      for (const auto& arg : command.args) {
        const std::string name = command.name + " " + arg.name;
        if (arg.name == "repoPath" || !arg.kind.starts_with("text")) continue;
        EXPECT_NE(slotted_arguments.contains(name), arguments_without_slots.contains(name))
            << name
            << (slotted_arguments.contains(name) ? " has a slot and a reason for none"
                                                 : " has no slot here and no reason why");
      }
    } else {
      EXPECT_TRUE(without_slots.contains(command.name))
          << command.name << " has no slot here and no reason why";
    }
  }

  DispatchClient client;
  std::size_t cases = 0;
  for (const auto& slot : slots) {
    for (const auto& value : values) {
      Json args = slot.base;
      args[slot.key] = value;
      // The console runs what its user typed, options included; what is tried there is a shell's
      // syntax and a line that is not one.
      if (slot.command == "run_raw_command") {
        args[slot.key] = "status " + value + " ; touch " + out + "/made && `touch " + out +
                         "/made` $(touch " + out + "/made) | tee " + out + "/made";
      }
      if (slot.command == "clone_repo" && value.find(out) != std::string::npos &&
          !value.starts_with("-")) {
        // A clone of a folder outside is what clone is for; its destination is the place to
        // attack instead.
        args = {{"url", "/nonexistent/r.git"}, {"destinationDir", value}};
      }
      ++cases;
      const std::string label = slot.command + " " + slot.key + "=" + value.substr(0, 80);
      auto answer = client.call(slot.command, args);
      ASSERT_TRUE(answer) << label << ": no answer";
      EXPECT_EQ(answer->text.find(kSecret), std::string::npos) << label << " read outside";
      const Json result = Json::parse(answer->text, nullptr, false);
      const bool made_branch = slot.command == "create_branch" && slot.key == "name" &&
                               result.is_object() && result.value("success", false);
      if (made_branch) {
        // Some of these are ordinary branch names ("linkdir/keep.txt"): a branch of exactly that
        // name is what was asked for. It goes again before the checks.
        EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/" + value + "\n") << label;
        repo.git({"checkout", "-q", "main"});
        repo.git({"branch", "-q", "-D", "--", value});
      } else if (slot.command == "stage_file" && value == "linkdir" && answer->resolved) {
        // The link itself is inside the tree: staged, it is the link (mode 120000), not what it
        // leads to.
        EXPECT_EQ(repo.git({"ls-files", "-s", "--", "linkdir"}).rfind("120000 ", 0), 0u);
        repo.git({"rm", "-q", "--cached", "--", "linkdir"});
      } else if (slot.command == "discard_file" && value == "linkdir" && answer->resolved) {
        // Discarding an untracked file removes it: here the link, never what it leads to (the
        // outside folder is checked below).
        EXPECT_FALSE(fs::exists(fs::symlink_status(repo.path() / "linkdir")));
        fs::create_directory_symlink(outside.path(), repo.path() / "linkdir");
      } else if (slot.action) {
        EXPECT_TRUE(failed_clearly(*answer)) << label << ": " << answer->text.substr(0, 300);
      }
      EXPECT_EQ(listing(outside.path()), outside_before) << label << " changed the outside folder";
      EXPECT_EQ(listing(repo.path()), tree_before) << label << " changed the working tree";
      EXPECT_EQ(repo_state(repo), state_before) << label << " changed the repository";
      if (HasFailure()) return;
    }
  }
  std::printf("injection table: %zu cases (%zu arguments x %zu values)\n", cases, slots.size(),
              values.size());
}

// Names the repository holds: files whose names look like options, need quoting, or hold a line
// feed; refs named like options. Each is acted on as itself, never as an option.
TEST(Injection, NamesTheRepositoryHoldsAreActedOnAsThemselves) {
  TempDir outside;
  const std::string out = outside.str();
  TestRepo repo;
  const std::vector<std::string> names = {
      "-f",      "--output=x", "-n", "q\xc3\xa9 \"x\".txt", "tab\there.txt", "new\nline.txt",
      ":(glob)*"};
  for (const auto& name : names) repo.write(name, "one\n");
  repo.git({"add", "--", "."});
  repo.git({"commit", "-q", "-m", "names"});
  repo.git({"update-ref", "refs/heads/--exec=touch${IFS}" + out + "/made", "HEAD"});
  repo.git({"update-ref", "refs/heads/-f", "HEAD"});
  for (const auto& name : names) repo.write(name, "two\n");
  DispatchClient client;
  const std::string p = repo.str();

  // The status lists each name as it is, and each listed name stages, unstages and diffs exactly
  // that file.
  auto status = client.call("status", {{"repoPath", p}});
  ASSERT_TRUE(status && status->resolved);
  std::set<std::string> listed;
  for (const auto& row : Json::parse(status->text)) listed.insert(row["path"].get<std::string>());
  EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
  std::size_t cases = 0;
  for (const auto& name : listed) {
    ++cases;
    auto diff = client.call("file_diff", {{"repoPath", p}, {"path", name}, {"staged", false}});
    ASSERT_TRUE(diff && diff->resolved) << name;
    EXPECT_NE(diff->text.find("+two"), std::string::npos) << name << ": " << diff->text;
    auto staged = client.call("stage_file", {{"repoPath", p}, {"path", name}});
    ASSERT_TRUE(staged && staged->resolved) << name << ": " << (staged ? staged->text : "");
    EXPECT_EQ(repo.git({"show", ":" + std::string(name.starts_with(":") ? "./" : "") + name}),
              "two\n")
        << name;
    auto unstaged = client.call("unstage_file", {{"repoPath", p}, {"path", name}});
    ASSERT_TRUE(unstaged && unstaged->resolved) << name;
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "") << name;
  }
  for (const auto& name : names) EXPECT_EQ(repo.read(name), "two\n") << name;

  // The branch list shows the refs as they are; switching to one named like an option is refused
  // or done by name, never read as an option.
  auto branches = client.call("list_branches", {{"repoPath", p}});
  ASSERT_TRUE(branches && branches->resolved);
  for (const auto& row : Json::parse(branches->text)) {
    ++cases;
    const std::string name = row["name"];
    auto switched = client.call("switch_branch", {{"repoPath", p}, {"branch", name}});
    ASSERT_TRUE(switched);
    auto merged = client.call("merge_preview", {{"repoPath", p}, {"target", name}});
    ASSERT_TRUE(merged);
  }
  EXPECT_TRUE(fs::is_empty(outside.path())) << "a ref name ran as a program";
  for (const auto& name : names) EXPECT_EQ(repo.read(name), "two\n") << name;
  EXPECT_EQ(repo.try_git({"fsck"}).exit_code, 0);
  std::printf("injection table: %zu cases of names the repository holds\n", cases);
}

}  // namespace
}  // namespace quarvel
