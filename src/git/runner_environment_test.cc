// What each git child inherits from the environment that started the program: never a variable that
// points git at another repository (a program started from a hook, or from a shell with GIT_DIR
// exported, has them), and git's messages in English except in the console.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/commands/diffs.h"
#include "git/commands/working_tree.h"
#include "git/raw.h"
#include "git/runner.h"
#include "support/git_fixture.h"
#include "util/text.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::FakeGitOnPath;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestRepo;

// The names git itself says point it at a repository, asked of the real git.
std::vector<std::string> gits_local_env_vars() {
  const auto listed = testing::run_command({"git", "rev-parse", "--local-env-vars"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::string> names;
  for (auto line : split_lines(listed.out)) {
    if (!trim(line).empty()) names.emplace_back(trim(line));
  }
  EXPECT_FALSE(names.empty());
  return names;
}

// The child's whole environment, one NAME=value a line, as a git on PATH prints it.
constexpr std::string_view kPrintEnvironment = "#!/bin/sh\nenv\n";

// The value the child saw for name, or none when it had no such variable.
std::optional<std::string> variable(const std::string& env, const std::string& name) {
  for (auto line : split_lines(env)) {
    if (line.starts_with(name + "=")) return std::string(line.substr(name.size() + 1));
  }
  return std::nullopt;
}

bool has_variable(const std::string& env, const std::string& name) {
  return variable(env, name).has_value();
}

TEST(GitEnvironment, NoVariableOfGitsLocalListReachesAnyRun) {
  const std::vector<std::string> names = gits_local_env_vars();
  TempDir elsewhere;
  std::vector<std::unique_ptr<ScopedEnv>> inherited;
  for (const auto& name : names) {
    inherited.push_back(std::make_unique<ScopedEnv>(name, elsewhere.str()));
  }
  // The numbered pairs that GIT_CONFIG_COUNT counts.
  inherited.push_back(std::make_unique<ScopedEnv>("GIT_CONFIG_KEY_0", "core.worktree"));
  inherited.push_back(std::make_unique<ScopedEnv>("GIT_CONFIG_VALUE_0", elsewhere.str()));
  inherited.push_back(std::make_unique<ScopedEnv>("QUARVEL_TEST_KEPT", "kept"));

  FakeGitOnPath fake(kPrintEnvironment);
  TempDir repo;
  auto engine = run_git(repo.str(), {"status"});
  auto console = run_raw_command_blocking(repo.str(), "status");
  ASSERT_TRUE(engine) << engine.error();
  ASSERT_TRUE(console) << console.error();
  for (const std::string* env : {&engine->std_out, &console->std_out}) {
    for (const auto& name : names) EXPECT_FALSE(has_variable(*env, name)) << name;
    EXPECT_FALSE(has_variable(*env, "GIT_CONFIG_KEY_0"));
    EXPECT_FALSE(has_variable(*env, "GIT_CONFIG_VALUE_0"));
    EXPECT_TRUE(has_variable(*env, "QUARVEL_TEST_KEPT")) << *env;
  }
}

TEST(GitEnvironment, GitSpeaksEnglishToTheEngineAndTheUsersLanguageInTheConsole) {
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
  ScopedEnv language("LANGUAGE", "de:fr");
  FakeGitOnPath fake(kPrintEnvironment);
  TempDir repo;
  const Expected<GitOutput> engine_runs[] = {
      run_git(repo.str(), {"status"}),
      run_git_bounded(repo.str(), {"log"}, std::size_t{1} << 20),
      run_git_without_editor(repo.str(), {"merge", "--continue"}),
  };
  for (const auto& run : engine_runs) {
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(variable(run->std_out, "LC_ALL"), "C.UTF-8") << run->std_out;
    EXPECT_EQ(variable(run->std_out, "LANGUAGE"), std::nullopt) << run->std_out;
  }
  auto console = run_raw_command_blocking(repo.str(), "status");
  ASSERT_TRUE(console) << console.error();
  EXPECT_EQ(variable(console->std_out, "LC_ALL"), "de_DE.UTF-8") << console->std_out;
  EXPECT_EQ(variable(console->std_out, "LC_MESSAGES"), "fr_FR.UTF-8") << console->std_out;
  EXPECT_EQ(variable(console->std_out, "LANGUAGE"), "de:fr") << console->std_out;
}

// A variable that makes every path a glob or matches it whatever its case, or that sets the diff's
// context, changes no hunk the engine shows or applies: the engine's runs start without it. The
// console's runs keep it.
TEST(GitEnvironment, PathAndDiffVariablesChangeNoHunkOfTheEngine) {
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += std::to_string(i) + "\n";
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = lines;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string work = with("\n19\n", "\nNINETEEN\n").replace(0, 2, "ONE\n");
  const std::vector<std::string> hunks = {"@@ -1,4 +1,4 @@\n-1\n+ONE\n 2\n 3\n 4",
                                          "@@ -16,5 +16,5 @@\n 16\n 17\n 18\n-19\n+NINETEEN\n 20"};
  const std::pair<const char*, const char*> inherited[] = {
      {"GIT_ICASE_PATHSPECS", "1"},
      {"GIT_GLOB_PATHSPECS", "1"},
      {"GIT_DIFF_OPTS", "--unified=0"},
  };
  for (const auto& [name, value] : inherited) {
    TestRepo repo;
    repo.commit_file("a.txt", lines, "first");
    repo.write("a.txt", work);
    ScopedEnv env(name, value);
    auto shown = file_hunks_blocking(repo.str(), "a.txt");
    ASSERT_TRUE(shown) << name << ": " << shown.error();
    EXPECT_EQ(shown->hunks, hunks) << name;
    auto staged = stage_hunk_blocking(repo.str(), "a.txt", ShownHunk{1, hunks[1]});
    ASSERT_TRUE(staged) << name << ": " << staged.error();
    EXPECT_EQ(repo.git({"show", ":a.txt"}), with("\n19\n", "\nNINETEEN\n")) << name;
    EXPECT_EQ(repo.read("a.txt"), work) << name;
  }

  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : inherited)
    env.push_back(std::make_unique<ScopedEnv>(name, value));
  FakeGitOnPath fake(kPrintEnvironment);
  TempDir repo;
  auto engine = run_git(repo.str(), {"diff"});
  auto console = run_raw_command_blocking(repo.str(), "diff");
  ASSERT_TRUE(engine) << engine.error();
  ASSERT_TRUE(console) << console.error();
  for (const auto& [name, value] : inherited) {
    EXPECT_FALSE(has_variable(engine->std_out, name)) << name;
    EXPECT_EQ(variable(console->std_out, name), value) << name;
  }
}

// With another repository's git folder, work tree and index in the environment, the commands still
// read and change the repository at their path, and the other one is left as it was.
TEST(GitEnvironment, TheRepositoryIsTheOneAtThePath) {
  TestRepo mine;
  mine.commit_file("a.txt", "committed\n", "first");
  mine.write("a.txt", "my change\n");
  TestRepo other;
  other.commit_file("a.txt", "other\n", "other's first");
  other.commit_file("b.txt", "b\n", "other's second");
  other.write("b.txt", "other's change\n");
  const fs::path other_git = other.path() / ".git";

  {
    const std::pair<const char*, std::string> inherited[] = {
        {"GIT_DIR", other_git.string()},
        {"GIT_WORK_TREE", other.str()},
        {"GIT_INDEX_FILE", (other_git / "index").string()},
        {"GIT_OBJECT_DIRECTORY", (other_git / "objects").string()},
        {"GIT_COMMON_DIR", other_git.string()},
    };
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : inherited) {
      env.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    auto status = status_blocking(mine.str());
    ASSERT_TRUE(status) << status.error();
    ASSERT_EQ(status->size(), 1u);
    EXPECT_EQ((*status)[0].path, "a.txt");
    EXPECT_EQ((*status)[0].status_label, "modified");

    auto discarded = discard_file_blocking(mine.str(), "a.txt");
    ASSERT_TRUE(discarded) << discarded.error();
  }
  EXPECT_EQ(mine.read("a.txt"), "committed\n");
  EXPECT_EQ(mine.git({"status", "--porcelain"}), "");
  EXPECT_EQ(other.read("a.txt"), "other\n");
  EXPECT_EQ(other.read("b.txt"), "other's change\n");
  EXPECT_EQ(other.git({"status", "--porcelain"}), " M b.txt\n");
}

}  // namespace
}  // namespace quarvel
