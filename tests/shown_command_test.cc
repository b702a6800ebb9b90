// The command line a result shows is the command line that ran. Every command that answers a
// `command` text is run through quarvel-invoke with a recording git first on PATH; the recorder logs
// each argument vector git really received, and every step of the shown text (steps joined by
// " && ") must be exactly the display of one of those runs, in the order they ran.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "git/commands/reset_revert.h"
#include "git/commands/stashes.h"
#include "git/runner.h"
#include "support/contract.h"
#include "support/git_fixture.h"
#include "undo_history/undo_check.h"
#include "undo_history/undo_run.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::TestRepo;

// The real git, found on PATH before the recorder goes in front of it.
std::string real_git() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / "git";
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    start = end + 1;
  }
  return "git";
}

// Something another program does while a command runs: a shell step, run once, right before the
// first git run whose words (joined by spaces) hold `when`. The step finds the real git in $GIT and
// the repository in $REPO.
struct Meanwhile {
  std::string when;
  std::string step;
};

// Logs each run as its arguments, each ended by U+001F, the run ended by U+001E, in one write so
// that runs made at once never interleave; then hands the run to the real git.
class RecordingGit {
 public:
  explicit RecordingGit(const std::optional<Meanwhile>& meanwhile = std::nullopt,
                        const std::string& repo = "")
      : log_(dir_.path() / "runs.log"),
        fake_(
            "#!/bin/sh\n"
            "rec=$(for a in \"$@\"; do printf '%s\\037' \"$a\"; done; printf x)\n"
            "rec=${rec%x}\n"
            "printf '%s\\036' \"$rec\" >> '" +
            log_.string() + "'\n" + meanwhile_step(meanwhile, repo) + "exec '" + real_git() +
            "' \"$@\"\n") {}

  // The runs so far, without what the runner puts before every command (-C <folder>, -c key=value
  // and the global options that only change how git reads paths or locks).
  std::vector<Args> runs() const {
    std::vector<Args> out;
    if (!fs::exists(log_)) return out;
    const std::string text = read_file(log_);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\x1e', start);
      if (end == std::string::npos) break;
      Args args;
      const std::string record = text.substr(start, end - start);
      std::size_t a = 0;
      while (a < record.size()) {
        const std::size_t b = record.find('\x1f', a);
        args.push_back(record.substr(a, b - a));
        a = b + 1;
      }
      std::size_t skip = 0;
      while (skip < args.size()) {
        if ((args[skip] == "-C" || args[skip] == "-c") && skip + 1 < args.size()) {
          skip += 2;
        } else if (args[skip] == "--no-optional-locks" || args[skip] == "--literal-pathspecs") {
          skip += 1;
        } else {
          break;
        }
      }
      out.emplace_back(args.begin() + static_cast<std::ptrdiff_t>(skip), args.end());
      start = end + 1;
    }
    return out;
  }

 private:
  TempDir dir_;
  fs::path log_;
  // mkdir succeeds once, so the step runs once even when runs start at the same time.
  std::string meanwhile_step(const std::optional<Meanwhile>& meanwhile, const std::string& repo) {
    if (!meanwhile) return "";
    return "case \"$*\" in *'" + meanwhile->when + "'*)\n  if mkdir '" +
           (dir_.path() / "meanwhile.done").string() + "' 2>/dev/null; then\n    GIT='" +
           real_git() + "' REPO='" + repo + "'; " + meanwhile->step + "\n  fi;;\nesac\n";
  }

  testing::FakeGitOnPath fake_;
};

std::vector<std::string> split_steps(const std::string& shown) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = shown.find(" && ", start);
    steps.push_back(shown.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 4;
  }
  return steps;
}

std::string runs_text(const std::vector<Args>& runs) {
  std::string out;
  for (const auto& run : runs) out += "  " + display_command(run) + "\n";
  return out;
}

// A repository with a commit on main and a bare remote that main tracks.
struct Published {
  TestRepo remote{true};
  TestRepo repo;
  Published() {
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"remote", "add", "origin", remote.str()});
    repo.git({"push", "-u", "origin", "main"});
  }
};

struct World {
  std::optional<Published> published;
  TestRepo local;
  std::string repo_path() const { return published ? published->repo.str() : local.str(); }
  const TestRepo& repo() const { return published ? published->repo : local; }
};

struct Case {
  std::string name;
  bool with_remote;
  // Prepares the repository; answers the command's arguments (repoPath is added).
  std::function<nlohmann::json(const TestRepo&)> prepare;
  // Where the shown text is a shorter form of the run on purpose: the run it stands for, as
  // displayed (the commit's message is shown as -m while it goes to git on standard input).
  std::optional<std::string> shown_for;
  // What another program does while the command runs.
  std::optional<Meanwhile> meanwhile = std::nullopt;
  // The failure the command must end with (its raw_stderr); none: it must succeed.
  std::optional<std::string> fails_with = std::nullopt;
  // An undo refused by its check, of this kind: it ran nothing of its own, so the shown steps are
  // every run that happened, not only some of them.
  std::optional<std::string> refusal = std::nullopt;
};

void make_conflict_branch(const TestRepo& repo) {
  repo.commit_file("c.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.commit_file("c.txt", "theirs\n", "theirs");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("c.txt", "ours\n", "ours");
}

// A repository with one commit and one stash entry of a change to it.
void make_stash(const TestRepo& repo) {
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "changed\n");
  repo.git({"stash"});
}

// The arguments of the undo of the stash that make_stash made, as the confirmed check gives them.
nlohmann::json undo_stash_args(const TestRepo& repo) {
  std::string commit = repo.git({"rev-parse", "refs/stash"});
  commit.erase(commit.find('\n'));
  const nlohmann::json action = {{"kind", "stash"}, {"stashCommit", commit}};
  const auto checked = testing::run_command(
      {QUARVEL_INVOKE_PATH, "undo_preflight",
       nlohmann::json{{"repoPath", repo.str()}, {"actions", {action}}}.dump()});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  const auto checks = nlohmann::json::parse(checked.out);
  return {{"action", action}, {"expectedState", checks.at(0).at("state")}};
}

// The arguments of an undo of `action` as the check confirmed it just now.
nlohmann::json confirmed_undo_args(const TestRepo& repo, const nlohmann::json& action) {
  const auto checked = testing::run_command(
      {QUARVEL_INVOKE_PATH, "undo_preflight",
       nlohmann::json{{"repoPath", repo.str()}, {"actions", {action}}}.dump()});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  const auto checks = nlohmann::json::parse(checked.out);
  return {{"action", action}, {"expectedState", checks.at(0).at("state")}};
}

// The undo entry of a commit made now on main, as the page records it.
nlohmann::json commit_undo_action(const TestRepo& repo) {
  const std::string parent = repo.head();
  const std::string made = repo.commit_file("x.txt", "x\n", "commit x");
  return {{"kind", "commit"}, {"targetHash", parent}, {"branch", "main"}, {"head", made}};
}

// The undo entry of a hard reset of main from a commit that adds b.txt back to its parent, made
// now; .gitignore (in the parent) ignores b.txt.
nlohmann::json hard_reset_undo_action(const TestRepo& repo) {
  repo.commit_file(".gitignore", "b.txt\n", "ignore b");
  repo.write("b.txt", "b\n");
  repo.git({"add", "-f", "b.txt"});
  repo.git({"commit", "-q", "-m", "add b"});
  const std::string from = repo.head();
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  return {{"kind", "reset"},
          {"mode", "hard"},
          {"targetHash", from},
          {"branch", "main"},
          {"head", repo.head()}};
}

void resolve(const TestRepo& repo) {
  repo.write("c.txt", "resolved\n");
  repo.git({"add", "c.txt"});
}

std::vector<Case> cases() {
  return {
      {"commit", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.write("b.txt", "b\n");
         r.git({"add", "b.txt"});
         return nlohmann::json{{"message", "add \"b\" for $HOME's sake"}};
       },
       "git commit -q -F -"},
      {"switch_branch", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.git({"branch", "feature"});
         return nlohmann::json{{"branch", "feature"}};
       },
       std::nullopt},
      {"create_branch", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         return nlohmann::json{{"name", "topic"}, {"startPoint", "main"}};
       },
       std::nullopt},
      {"undo_create_branch", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.git({"checkout", "-q", "-b", "topic"});
         return nlohmann::json{{"name", "topic"}, {"startPoint", "main"}};
       },
       std::nullopt},
      {"merge_branch", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.git({"checkout", "-q", "-b", "feature"});
         r.commit_file("f.txt", "f\n", "feature work");
         r.git({"checkout", "-q", "main"});
         r.commit_file("m.txt", "m\n", "main work");
         return nlohmann::json{{"target", "feature"}};
       },
       std::nullopt},
      {"continue_merge", false,
       [](const TestRepo& r) {
         make_conflict_branch(r);
         (void)r.try_git({"merge", "--no-edit", "feature"});
         resolve(r);
         return nlohmann::json::object();
       },
       std::nullopt},
      {"rebase_branch", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.git({"checkout", "-q", "-b", "feature"});
         r.commit_file("f.txt", "f\n", "feature work");
         r.git({"checkout", "-q", "main"});
         r.commit_file("m.txt", "m\n", "main work");
         r.git({"checkout", "-q", "feature"});
         return nlohmann::json{{"target", "main"}};
       },
       std::nullopt},
      {"continue_rebase", false,
       [](const TestRepo& r) {
         make_conflict_branch(r);
         r.git({"checkout", "-q", "feature"});
         (void)r.try_git({"rebase", "main"});
         resolve(r);
         return nlohmann::json::object();
       },
       std::nullopt},
      {"revert_to_commit", false,
       [](const TestRepo& r) {
         const std::string first = r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         r.commit_file("c.txt", "c\n", "third");
         return nlohmann::json{{"target", first}};
       },
       std::nullopt},
      {"continue_revert", false,
       [](const TestRepo& r) {
         r.commit_file("c.txt", "one\n", "one");
         const std::string target = r.commit_file("c.txt", "two\n", "two");
         r.commit_file("c.txt", "three\n", "three");
         // Reverting "three" alone conflicts with nothing; reverting "two" over "three" does.
         (void)r.try_git({"revert", "--no-edit", target});
         resolve(r);
         return nlohmann::json::object();
       },
       std::nullopt},
      {"reset_to_commit soft", false,
       [](const TestRepo& r) {
         const std::string first = r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         return nlohmann::json{{"targetHash", first}, {"mode", "soft"}};
       },
       std::nullopt},
      {"reset_to_commit mixed", false,
       [](const TestRepo& r) {
         const std::string first = r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         return nlohmann::json{{"targetHash", first}, {"mode", "mixed"}};
       },
       std::nullopt},
      {"reset_to_commit hard", false,
       [](const TestRepo& r) {
         const std::string first = r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         return nlohmann::json{{"targetHash", first}, {"mode", "hard"}};
       },
       std::nullopt},
      {"hard_reset_to", false,
       [](const TestRepo& r) {
         const std::string first = r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         return nlohmann::json{{"targetHash", first}};
       },
       std::nullopt},
      {"uncommit_to", false,
       [](const TestRepo& r) {
         const std::string first = r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         return nlohmann::json{{"targetHash", first}};
       },
       std::nullopt},
      {"stash with a message", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.write("a.txt", "changed\n");
         return nlohmann::json{{"message", "half done"}, {"paths", nullptr}};
       },
       std::nullopt},
      {"stash of chosen paths", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         r.commit_file("b.txt", "b\n", "second");
         r.write("a.txt", "changed\n");
         r.write("b.txt", "changed\n");
         return nlohmann::json{{"message", nullptr}, {"paths", {"a.txt"}}};
       },
       std::nullopt},
      {"stash_pop", false,
       [](const TestRepo& r) {
         make_stash(r);
         return nlohmann::json::object();
       },
       std::nullopt},
      {"apply_stash", false,
       [](const TestRepo& r) {
         make_stash(r);
         return nlohmann::json{{"stashRef", "stash@{0}"}};
       },
       std::nullopt},
      {"pop_stash", false,
       [](const TestRepo& r) {
         make_stash(r);
         return nlohmann::json{{"stashRef", "stash@{0}"}};
       },
       std::nullopt},
      {"drop_stash", false,
       [](const TestRepo& r) {
         make_stash(r);
         return nlohmann::json{{"stashRef", "stash@{0}"}};
       },
       std::nullopt},
      {"run_undo of a stash", false,
       [](const TestRepo& r) {
         make_stash(r);
         return undo_stash_args(r);
       },
       std::nullopt},
      // Between the check and the pop, another program drops the entry: no pop runs, and the
      // result shows the list that found it gone.
      {"run_undo of a stash dropped meanwhile", false,
       [](const TestRepo& r) {
         make_stash(r);
         return undo_stash_args(r);
       },
       std::nullopt, Meanwhile{"stash list --format=%gd %H", "\"$GIT\" -C \"$REPO\" stash drop -q"},
       std::string(kStashGoneText)},
      // Another program stashes right before the place is read again: the entry is no longer at
      // the place the list gave, and nothing is popped.
      {"run_undo of a stash moved meanwhile", false,
       [](const TestRepo& r) {
         make_stash(r);
         return undo_stash_args(r);
       },
       std::nullopt,
       Meanwhile{"rev-parse --verify --quiet stash@{0}",
                 "printf 'more\\n' > \"$REPO/a.txt\" && \"$GIT\" -C \"$REPO\" stash -q"},
       std::string(kStashMovedText)},
      // Undos that their check refuses show the check's queries, which are all that ran.
      {"run_undo of a commit no longer on its branch", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         const auto action = commit_undo_action(r);
         r.git({"reset", "-q", "--hard", "HEAD~1"});
         return nlohmann::json{{"action", action}, {"expectedState", ""}};
       },
       std::nullopt, std::nullopt,
       std::string("that commit is no longer on main, so there's nothing to undo."), "stale"},
      {"run_undo of a stash dropped since", false,
       [](const TestRepo& r) {
         make_stash(r);
         auto args = undo_stash_args(r);
         r.git({"stash", "drop", "-q"});
         return args;
       },
       std::nullopt, std::nullopt, std::string(kStashGoneText), "stale"},
      {"run_undo of a commit while another branch is checked out", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         const auto action = commit_undo_action(r);
         r.git({"checkout", "-q", "-b", "feature"});
         return nlohmann::json{{"action", action}, {"expectedState", ""}};
       },
       std::nullopt, std::nullopt,
       std::string("this undo belongs to main, and feature is checked out now. switch back to "
                   "main first, then undo."),
       "blocked"},
      {"run_undo of a hard reset over uncommitted changes", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         const auto action = hard_reset_undo_action(r);
         r.write("a.txt", "edited\n");
         return nlohmann::json{{"action", action}, {"expectedState", ""}};
       },
       std::nullopt, std::nullopt, std::string(kUncommittedChangesText), "blocked"},
      {"run_undo of a hard reset over an ignored file", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         const auto action = hard_reset_undo_action(r);
         r.write("b.txt", "mine\n");
         return nlohmann::json{{"action", action}, {"expectedState", ""}};
       },
       std::nullopt, std::nullopt, untracked_in_the_way_text({"b.txt"}), "blocked"},
      {"run_undo of a commit with another commit since the check", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         auto args = confirmed_undo_args(r, commit_undo_action(r));
         r.commit_file("late.txt", "l\n", "late");
         return args;
       },
       std::nullopt, std::nullopt, std::string(kUndoMovedText), "moved"},
      {"push", true,
       [](const TestRepo& r) {
         r.commit_file("b.txt", "b\n", "second");
         return nlohmann::json::object();
       },
       std::nullopt},
      {"force_push", true,
       [](const TestRepo& r) {
         r.commit_file("b.txt", "b\n", "second");
         r.git({"push", "-q"});
         r.git({"commit", "-q", "--amend", "-m", "second, reworded"});
         return nlohmann::json::object();
       },
       std::nullopt},
      {"pull", true,
       [](const TestRepo& r) {
         // Another clone publishes a commit that this one pulls.
         TempDir other;
         std::string url = r.git({"remote", "get-url", "origin"});
         url.erase(url.find('\n'));
         r.git({"clone", "-q", url, other.str()});
         testing::run_command({"git", "-C", other.str(), "-c", "user.name=Other", "-c",
                               "user.email=other@example.com", "commit", "-q", "--allow-empty",
                               "-m", "from elsewhere"});
         testing::run_command({"git", "-C", other.str(), "push", "-q", "origin", "main"});
         return nlohmann::json::object();
       },
       std::nullopt},
      {"run_raw_command", false,
       [](const TestRepo& r) {
         r.commit_file("a.txt", "a\n", "first");
         return nlohmann::json{{"input", "log -1 --format=%s"}};
       },
       std::nullopt},
  };
}

// The command names of the table's cases: the first word of the case's name.
std::string command_of(const Case& c) { return c.name.substr(0, c.name.find(' ')); }

// The commands of commands.txt whose answer shows the command line that ran (a record with a
// `command` field), by name, with the kind of that answer.
std::map<std::string, std::string> showing_commands() {
  const testing::Contract& contract = testing::contract();
  std::map<std::string, std::string> showing;
  for (const auto& command : contract.commands) {
    const auto record = contract.records.find(command.answer);
    if (record == contract.records.end()) continue;
    for (const auto& field : record->second) {
      if (field.name == "command") showing.emplace(command.name, command.answer);
    }
  }
  return showing;
}

TEST(ShownCommand, EveryCommandThatShowsItsCommandLineHasACase) {
  const auto showing = showing_commands();
  std::set<std::string> listed, covered;
  for (const auto& [name, answer] : showing) listed.insert(name);
  for (const Case& c : cases()) covered.insert(command_of(c));
  EXPECT_EQ(testing::name_differences(listed, covered, "the shown-command cases"), "");
}

TEST(ShownCommand, EveryStepShownIsARunThatHappenedInThatOrder) {
  const auto showing = showing_commands();
  int checked = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    World world;
    if (c.with_remote) world.published.emplace();
    nlohmann::json args = c.prepare(world.repo());
    args["repoPath"] = world.repo_path();

    RecordingGit recorder(c.meanwhile, world.repo_path());
    const auto answer = testing::run_command({QUARVEL_INVOKE_PATH, command_of(c), args.dump()});
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    const auto result = nlohmann::json::parse(answer.out);
    ASSERT_TRUE(result.contains("command")) << answer.out;
    const std::string shown = result["command"].get<std::string>();
    // The answer, its data included, is what commands.txt says the command answers.
    if (const auto kind = showing.find(command_of(c)); kind != showing.end()) {
      EXPECT_EQ(testing::mismatch(testing::contract(), result, kind->second, c.name, kind->first),
                "");
    }
    // A case that fails otherwise than it means to proves nothing about the line it shows.
    if (c.fails_with) {
      ASSERT_EQ(result.value("raw_stderr", nlohmann::json()), *c.fails_with) << answer.out;
    } else if (result.contains("success")) {
      ASSERT_TRUE(result["success"].get<bool>()) << answer.out;
    }

    const auto runs = recorder.runs();
    if (c.refusal) {
      ASSERT_EQ(result["data"].value("refusal", ""), *c.refusal) << answer.out;
      std::vector<std::string> ran;
      for (const auto& run : runs) ran.push_back(display_command(run));
      EXPECT_EQ(split_steps(shown), ran) << "shown: " << shown << "\nruns:\n" << runs_text(runs);
    }
    std::size_t next = 0;
    for (const std::string& step : split_steps(shown)) {
      const std::string wanted =
          (c.shown_for && split_steps(shown).size() == 1) ? *c.shown_for : step;
      while (next < runs.size() && display_command(runs[next]) != wanted) ++next;
      ASSERT_LT(next, runs.size()) << "shown: " << shown << "\nno run is " << wanted << "\nruns:\n"
                                   << runs_text(runs);
      ++next;
    }
    ++checked;
  }
  std::printf("shown commands checked against the runs: %d\n", checked);
}

}  // namespace
}  // namespace quarvel
