// Faults met through the dispatcher, as the window meets them: each call gets its clear error or
// failed result within a bound, no process the call started is left running, and the program goes
// on answering other calls afterwards.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "git/mod.h"
#include "git/runner.h"
#include "support/dispatch_client.h"
#include "support/git_fixture.h"
#include "support/loopback.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::ChildMark;
using testing::DispatchClient;
using testing::TempDir;
using testing::TestRepo;

// A failure: a rejection, or a resolved result whose success is false; either way its text (the
// rejection, or the result's raw_stderr) is not empty.
bool failed_clearly(const std::optional<Answer>& answer, std::string* text_out = nullptr) {
  // A call that got no answer within its bound is not a clear failure, so a hang can't pass for an
  // error.
  if (!answer) return false;
  std::string text = answer->text;
  if (answer->resolved) {
    // Parsing without exceptions turns bad JSON into a discarded value, which is no object. A
    // missing `success` counts as true, so only an explicit false goes on: `[]` and `{}` both
    // return false here.
    const Json value = Json::parse(answer->text, nullptr, false);
    if (!value.is_object() || value.value("success", true) != false) return false;
    // Indexing adds a null when the key is absent. That is not a string, so the text ends up empty
    // and the result does not count as clear.
    const Json& err = value["raw_stderr"];
    text = err.is_string() ? err.get<std::string>() : "";
  }
  // Written only when the answer has the form of a failure; after either early return the caller's
  // string keeps its old value.
  if (text_out) *text_out = text;
  return !text.empty();
}

// Swaps PATH for the whole process, since the dispatcher runs inside the test and the programs it
// starts inherit the environment. The destructor puts the old value back, also when an ASSERT
// leaves the scope early.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value)
      : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  // Copied in the initializer, before setenv runs, because the pointer from getenv need not
  // outlive a change to the variable.
  std::string old_;
};

struct Fault {
  std::string name;
  // Gets the shared client and the healthy repository. A fault that damages a repository makes its
  // own, because the healthy one is probed after every fault.
  std::function<void(DispatchClient&, const TestRepo&)> run;
};

// Runs the faults in turn in one process. Each must leave no child process behind, and the shared
// client must then still answer for the healthy repository, so lasting damage shows up under the
// fault that caused it.
TEST(DispatcherFaults, EachFaultGetsItsClearAnswerAndTheProgramGoesOn) {
  TestRepo healthy;
  healthy.commit_file("kept.txt", "kept\n", "first");
  DispatchClient client;
  const Json healthy_args = {{"repoPath", healthy.str()}};

  const std::vector<Fault> faults = {
      {"git missing from PATH",
       [](DispatchClient& c, const TestRepo& repo) {
         // Declared before the PATH guard, so PATH is restored before this folder is removed.
         TempDir empty;
         ScopedPath no_git(empty.str());
         auto available = c.call("check_git_available", Json::object());
         // A missing git is a resolved answer here, not a rejection. A failed ASSERT leaves only
         // this lambda; the loop below still probes the client and counts the failure.
         ASSERT_TRUE(available && available->resolved);
         EXPECT_EQ(Json::parse(available->text)["available"], false) << available->text;
         for (const char* name : {"status", "list_branches", "commit_graph", "rebase_status"}) {
           Json args = {{"repoPath", repo.str()}, {"limit", 10}};
           auto answer = c.call(name, args);
           std::string text;
           // rebase_status reads the git folder itself and may still answer "not rebasing".
           if (std::string(name) == "rebase_status") {
             EXPECT_TRUE(answer) << name;
             continue;
           }
           EXPECT_TRUE(failed_clearly(answer, &text))
               << name << ": " << (answer ? answer->text : "");
           // Tells a missing program from refused arguments, whose message opens with "invalid
           // args" and the command's name.
           EXPECT_NE(text.find("git"), std::string::npos) << text;
         }
         // Unlike the four reads above, commit takes the repository's turn, so this failure also
         // runs through the queued path.
         auto commit = c.call("commit", {{"repoPath", repo.str()}, {"message", "m"}});
         EXPECT_TRUE(failed_clearly(commit)) << (commit ? commit->text : "");
       }},
      {"git killed in the middle of a run",
       [](DispatchClient& c, const TestRepo& repo) {
         TempDir scratch;
         const fs::path pid_file = scratch.path() / "pid";
         // The pid is written under a temporary name and then moved, so the killer can't read a
         // half-written file. `exec` makes sleep take over the shell's pid: the signal hits the
         // very process the caller started, and no sleep outlives it.
         testing::FakeGitOnPath slow("#!/bin/sh\necho $$ > '" + pid_file.string() + ".tmp'\nmv '" +
                                     pid_file.string() + ".tmp' '" + pid_file.string() +
                                     "'\nexec sleep 30\n");
         // Needs its own thread because the call below blocks until git ends. It polls for at most
         // 400 × 25 ms, or 10 seconds.
         std::thread killer([&] {
           for (int i = 0; i < 400 && !fs::exists(pid_file); ++i) {
             std::this_thread::sleep_for(std::chrono::milliseconds(25));
           }
           const pid_t pid = std::stoi(testing::read_file(pid_file));
           ::kill(pid, SIGKILL);
         });
         auto answer = c.call("status", {{"repoPath", repo.str()}});
         // Joined before any check, as the thread uses `pid_file` by reference and must not
         // outlive it.
         killer.join();
         std::string text;
         EXPECT_TRUE(failed_clearly(answer, &text)) << (answer ? answer->text : "no answer");
         EXPECT_NE(text.find("signal 9"), std::string::npos) << text;
       }},
      {"repository folder removed while open",
       [](DispatchClient& c, const TestRepo&) {
         auto doomed = std::make_unique<TestRepo>();
         doomed->commit_file("a.txt", "a\n", "first");
         doomed->write("a.txt", "changed\n");
         // Staged on purpose: the commit below then has something to commit, and "no files are
         // staged" would be a false reason for its failure.
         doomed->git({"add", "a.txt"});
         const std::string path = doomed->str();
         auto opened = c.call("open_repo", {{"path", path}});
         ASSERT_TRUE(opened && opened->resolved) << (opened ? opened->text : "");
         fs::remove_all(path);
         for (const char* name : {"status", "list_branches", "list_stashes", "commit_graph",
                                  "conflicted_files", "reset_preflight"}) {
           auto answer = c.call(name, {{"repoPath", path}, {"limit", 10}});
           EXPECT_TRUE(failed_clearly(answer)) << name << ": " << (answer ? answer->text : "");
         }
         // The watcher's fingerprint answers whatever git printed (here nothing), which differs
         // from the last one and so starts a refresh that shows the errors above.
         auto fingerprint = c.call("repo_fingerprint", {{"repoPath", path}});
         EXPECT_TRUE(fingerprint && fingerprint->resolved);
         std::string text;
         auto commit = c.call("commit", {{"repoPath", path}, {"message", "m"}});
         EXPECT_TRUE(failed_clearly(commit, &text)) << (commit ? commit->text : "");
         EXPECT_EQ(text.find("no files are staged"), std::string::npos) << text;
         auto save = c.call("save_undo_history", {{"repoPath", path}, {"entries", Json::array()}});
         EXPECT_TRUE(failed_clearly(save)) << (save ? save->text : "");
         // The save above is the call to watch: making missing parent folders for its file would
         // bring the repository's path back.
         EXPECT_FALSE(fs::exists(path)) << "a call made the removed folder again";
       }},
      {"stale .git/index.lock",
       [](DispatchClient& c, const TestRepo&) {
         TestRepo repo;
         repo.commit_file("a.txt", "a\n", "first");
         // The branch sits on the same commit, so neither a missing branch nor the edit to a.txt
         // can be what stops the switch.
         repo.git({"branch", "other"});
         repo.write("a.txt", "mine\n");
         // git creates this file exclusively before it writes the index, so one that already
         // exists makes such commands fail.
         testing::write_file(repo.path() / ".git" / "index.lock", "");
         const std::string p = repo.str();
         // All five wait for the turn of the same repository path. Each failure must pass the turn
         // on, or the next call would never start.
         const std::pair<const char*, Json> calls[] = {
             {"stage_file", {{"repoPath", p}, {"path", "a.txt"}}},
             {"discard_file", {{"repoPath", p}, {"path", "a.txt"}}},
             {"stash", {{"repoPath", p}, {"message", nullptr}, {"paths", nullptr}}},
             {"commit", {{"repoPath", p}, {"message", "m"}}},
             {"switch_branch", {{"repoPath", p}, {"branch", "other"}}},
         };
         for (const auto& [name, args] : calls) {
           std::string text;
           auto answer = c.call(name, args);
           EXPECT_TRUE(failed_clearly(answer, &text))
               << name << ": " << (answer ? answer->text : "");
         }
         // The failed calls must have changed nothing: the edit survives the discard and the
         // stash, no stash entry exists, and HEAD is still on main.
         EXPECT_EQ(repo.read("a.txt"), "mine\n");
         EXPECT_EQ(repo.git({"stash", "list"}), "");
         EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
         fs::remove(repo.path() / ".git" / "index.lock");
         // With the lock gone, the first call of the list is repeated and has to resolve.
         auto staged = c.call("stage_file", {{"repoPath", p}, {"path", "a.txt"}});
         EXPECT_TRUE(staged && staged->resolved) << (staged ? staged->text : "");
       }},
      {"FIFOs and devices where the engine reads files",
       [](DispatchClient& c, const TestRepo&) {
         TestRepo repo;
         repo.commit_file("a.txt", "a\n", "first");
         const fs::path git = repo.path() / ".git";
         // Opening a FIFO to read normally blocks until a writer opens it, and none ever does
         // here.
         ASSERT_EQ(::mkfifo((git / "quarvel-undo-history.json").c_str(), 0600), 0);
         fs::create_directories(git / "rebase-merge");
         ASSERT_EQ(::mkfifo((git / "rebase-merge" / "msgnum").c_str(), 0600), 0);
         testing::write_file(git / "rebase-merge" / "end", "3\n");
         ASSERT_EQ(::mkfifo((repo.path() / "pipe.txt").c_str(), 0600), 0);
         // Turns a hang into a missing answer, so the checks below can report it.
         const auto bound = std::chrono::seconds(20);
         auto load = c.call("load_undo_history", {{"repoPath", repo.str()}}, bound);
         EXPECT_TRUE(failed_clearly(load)) << (load ? load->text : "no answer: hung on the FIFO");
         auto rebase = c.call("rebase_status", {{"repoPath", repo.str()}}, bound);
         EXPECT_TRUE(rebase && rebase->resolved) << (rebase ? rebase->text : "no answer");
         auto markers = c.call("has_conflict_markers",
                               {{"repoPath", repo.str()}, {"path", "pipe.txt"}}, bound);
         EXPECT_TRUE(markers) << "no answer: hung on the FIFO";
         // A device behind the history file's name.
         fs::remove(git / "quarvel-undo-history.json");
         // This device never reaches an end of file, so reading until the end would never finish.
         fs::create_symlink("/dev/zero", git / "quarvel-undo-history.json");
         load = c.call("load_undo_history", {{"repoPath", repo.str()}}, bound);
         EXPECT_TRUE(failed_clearly(load)) << (load ? load->text : "no answer: read /dev/zero");
         fs::remove_all(git / "rebase-merge");
       }},
      {"the undo history's place cannot be written",
       [](DispatchClient& c, const TestRepo&) {
         // As root a read-only .git is still written; a folder where the file goes fails for
         // everyone.
         TestRepo repo;
         fs::create_directory(repo.path() / ".git" / "quarvel-undo-history.json");
         auto save =
             c.call("save_undo_history", {{"repoPath", repo.str()}, {"entries", Json::array()}});
         std::string text;
         EXPECT_TRUE(failed_clearly(save, &text)) << (save ? save->text : "");
         EXPECT_NE(text.find("os error"), std::string::npos) << text;
       }},
      {"the application data folder cannot be made for the tour marker",
       [](DispatchClient&, const TestRepo&) {
         TempDir dir;
         // A regular file in the folder's place defeats the creation of anything below it, also
         // for root.
         testing::write_file(dir.path() / "data", "a file where a folder must go");
         const std::string old = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
         ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
         // Built while the variable points at the blocked place. The variable is restored before
         // the first call, so the failures below rely on the client having taken its folder when
         // it was made.
         DispatchClient blocked;
         ::setenv("XDG_DATA_HOME", old.c_str(), 1);
         auto marked = blocked.call("mark_tour_offered", Json::object());
         ASSERT_TRUE(marked);
         EXPECT_FALSE(marked->resolved) << marked->text;
         EXPECT_NE(marked->text.find("os error"), std::string::npos) << marked->text;
         auto offered = blocked.call("check_tour_offered", Json::object());
         ASSERT_TRUE(offered);
         // A marker that can't be looked up is an error, not the answer "false".
         EXPECT_FALSE(offered->resolved) << offered->text;
       }},
      {"a remote that accepts the connection and then says nothing",
       [](DispatchClient&, const TestRepo& repo) {
         testing::SilentServer silent;
         const std::string url = "git://127.0.0.1:" + std::to_string(silent.port()) + "/r.git";
         const auto started = std::chrono::steady_clock::now();
         // Called directly, past the dispatcher, to pass a short limit of 2. A timed-out fetch
         // still returns a run, with `success` false, while the clone below returns an error.
         auto fetched = run_git(repo.str(), {"fetch", url}, std::nullopt, 2);
         ASSERT_TRUE(fetched);
         EXPECT_FALSE(fetched->success);
         EXPECT_EQ(fetched->std_err, GIT_TIMEOUT_MESSAGE);
         TempDir into;
         auto cloned = clone_repo_blocking(url, into.str(), 2);
         ASSERT_FALSE(cloned);
         EXPECT_EQ(cloned.error(),
                   "couldn't reach that remote. check your network or VPN connection.");
         // The abandoned clone must leave nothing partial behind.
         EXPECT_TRUE(fs::is_empty(into.path()));
         EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
       }},
  };

  std::size_t survived = 0;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // The count grows with each failed check, so an unchanged count afterwards means the fault and
    // the probes that followed it all passed.
    const int failures_before = result->total_part_count();
    {
      ChildMark mark;
      fault.run(client, healthy);
      // The fault's own locals are gone by now, so whatever still runs was left behind by a call.
      EXPECT_EQ(mark.running(), 0u) << "a process was left running";
    }
    // The program goes on answering.
    auto status = client.call("status", healthy_args);
    ASSERT_TRUE(status && status->resolved) << (status ? status->text : "no answer");
    // The healthy repository holds one committed, unedited file; an entry here would mean a fault
    // had touched it.
    EXPECT_EQ(status->text, "[]");
    auto branches = client.call("list_branches", healthy_args);
    EXPECT_TRUE(branches && branches->resolved);
    if (result->total_part_count() == failures_before) ++survived;
  }
  std::printf("faults survived: %zu of %zu\n", survived, faults.size());
  EXPECT_EQ(survived, faults.size());
}

}  // namespace
}  // namespace quarvel
