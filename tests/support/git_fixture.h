// Test support: temporary folders and real git repositories, with HOME and git's global config pointed
// into the test program's own folder so that the user's settings never leak in.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::testing {

namespace fs = std::filesystem;

// A fresh folder under the test program's temporary root, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

struct CommandOutput {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program (no shell) and collects its output; cwd empty means the current folder.
CommandOutput run_command(const std::vector<std::string>& argv, const fs::path& cwd = {},
                          std::string_view input = {});

void write_file(const fs::path& path, std::string_view content);
std::string read_file(const fs::path& path);

// A repository in a temporary folder (git init -b main). git() fails the test when git fails.
class TestRepo {
 public:
  explicit TestRepo(bool bare = false);
  const fs::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.str(); }

  // Runs git in the repository; fails the current test when git fails and returns its stdout.
  std::string git(const std::vector<std::string>& args) const;
  // Runs git and returns everything, without failing.
  CommandOutput try_git(const std::vector<std::string>& args) const;

  void write(const std::string& relative, std::string_view content) const;
  std::string read(const std::string& relative) const;
  // Writes the file, stages it, commits with the message; returns the new HEAD's full hash.
  std::string commit_file(const std::string& relative, std::string_view content,
                          const std::string& message) const;
  std::string head() const;  // full hash of HEAD

 private:
  TempDir dir_;
};

// Sets one environment variable of this process (so of every child it starts) for a scope, or
// removes it when value is none; puts back what was there when it goes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The folder HOME points at during the tests.
fs::path test_home();

// A second program, written by a test, placed first on PATH under the name `git` for one scope.
class FakeGitOnPath {
 public:
  explicit FakeGitOnPath(std::string_view script);
  ~FakeGitOnPath();

 private:
  TempDir dir_;
  std::string old_path_;
};

// The git that PATH finds now, before a test puts another in front of it; fails the test when
// there is none.
std::string real_git_path();

// Makes `git commit -S` in the repository sign with a program of the test's own (kept in its git
// folder), whose every check is good, and has git show each signed commit's check wherever it logs
// one (log.showSignature), as a user who signs their commits may have set.
void sign_and_show_signatures(const TestRepo& repo);

// A git first on PATH for one scope, in front of the real one: each run first does `step`, a shell
// fragment that finds the real git in $GIT, its log file in $LOG and the run's arguments in "$@",
// and may answer the run itself (exit); then the run goes to the real git. The default step writes
// each run's arguments, joined by spaces, as a line of the log.
class GitInFront {
 public:
  static constexpr std::string_view kLogEveryRun = "echo \"$*\" >> \"$LOG\"";
  explicit GitInFront(std::string_view step = kLogEveryRun);
  // What the log holds so far (nothing when no step wrote to it); the log starts again empty.
  std::string take_log();

 private:
  TempDir logs_;
  fs::path log_;
  FakeGitOnPath fake_;
};

}  // namespace quarvel::testing
