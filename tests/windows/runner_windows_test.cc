// The Windows process layer and the runner over it, checked under a Windows runtime against the
// small child program beside this one (git itself is not there).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "git/process.h"
#include "git/runner.h"

namespace quarvel {
namespace {

// The first call, given no buffer, only returns the number of UTF-16 units needed; the second
// fills the string. The length is passed explicitly, so no terminator is counted. Empty text gives
// 0 and so an empty string.
std::wstring widen(const std::string& text) {
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The reverse of widen(), with the same two calls: measure, then fill.
std::string narrow(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The size check must come first: with a tail longer than the text the subtraction would wrap
  // around to a huge position.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string exe_dir() {
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  // Cuts at the last separator of either kind and drops it, so callers add their own backslash.
  return narrow(path.substr(0, path.find_last_of(L"\\/")));
}

// The child program must lie in the same folder as the test program.
std::string child_path() { return exe_dir() + "\\quarvel_windows_child.exe"; }

// A fresh folder under the system's temporary folder, removed with its files afterwards.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // folders of one program apart: process 4120 gets names ending in 4120-0, then 4120-1.
    // GetTempPathW returns a path ending in a backslash, so none is added.
    path_ = narrow(base) + "quarvel-win-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    ::CreateDirectoryW(widen(path_).c_str(), nullptr);
  }
  // Handles a flat folder only: DeleteFileW fails on ".", ".." and subfolders, and those failures
  // are ignored. The search handle is closed before RemoveDirectoryW, since an open one would keep
  // the folder in use.
  ~TempDir() {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(widen(path_ + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        ::DeleteFileW(widen(path_ + "\\" + narrow(data.cFileName)).c_str());
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(widen(path_).c_str());
  }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// Sets one environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value) : name_(widen(name)) {
    wchar_t old[32768];
    const DWORD n = ::GetEnvironmentVariableW(name_.c_str(), old, 32768);
    // A count of 0 leaves had_ false, and the destructor then passes nullptr, which removes the
    // variable instead of setting it to an empty value.
    if (n) old_ = std::wstring(old, n), had_ = true;
    ::SetEnvironmentVariableW(name_.c_str(), widen(value).c_str());
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::wstring name_;
  std::wstring old_;
  bool had_ = false;
};

// The child copied as git.exe into a folder placed first on PATH, for the runner's own lookup.
class FakeGitOnPath {
 public:
  FakeGitOnPath() {
    ::CopyFileW(widen(child_path()).c_str(), widen(dir_.str() + "\\git.exe").c_str(), FALSE);
    wchar_t old[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", old, 32768);
    // PATH is searched from left to right, so the copy wins over a git further along.
    path_ = std::make_unique<ScopedEnv>("PATH", dir_.str() + ";" + narrow(std::wstring(old, n)));
  }

 private:
  // Declared before path_, so it is destroyed after it: PATH is restored first, then the folder
  // with git.exe is removed.
  TempDir dir_;
  std::unique_ptr<ScopedEnv> path_;
};

// Without input the child gets the null device as its standard input. The default limit of 20
// seconds keeps a hanging child from blocking the whole test program. A failed start is recorded
// as a test failure and yields an empty result, so the caller's checks still run.
ProcessOutput run_child(std::vector<std::string> args, std::optional<std::string> input = {},
                        std::optional<std::uint64_t> timeout = 20) {
  ProcessSpec spec;
  spec.program = child_path();
  spec.args = std::move(args);
  spec.input = std::move(input);
  spec.timeout_secs = timeout;
  auto result = run_process(spec);
  if (auto* error = std::get_if<ProcessError>(&result)) {
    ADD_FAILURE() << "the child did not run: " << error->message;
    return {};
  }
  return std::get<ProcessOutput>(result);
}

// Polls about every 10 milliseconds. The predicate is tried before the clock is looked at, so one
// that already holds succeeds whatever the limit.
template <class Pred>
bool eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits for the id that the child's grandchild or straggler mode writes. A missing file, one still
// open in the child (which shares it with nobody while writing) and an empty one all count as not
// ready yet. Returns 0 when the limit passes, so callers must check for 0 before using the id.
DWORD read_id(const std::string& file, std::chrono::seconds limit = std::chrono::seconds(10)) {
  DWORD id = 0;
  eventually(
      [&] {
        HANDLE h =
            ::CreateFileW(widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        // Zeroed, and read with one byte to spare, so strtoul finds a terminator after the digits.
        char buf[32] = {};
        DWORD n = 0;
        ::ReadFile(h, buf, sizeof buf - 1, &n, nullptr);
        ::CloseHandle(h);
        id = static_cast<DWORD>(std::strtoul(buf, nullptr, 10));
        return id != 0;
      },
      limit);
  return id;
}

bool process_gone(DWORD id) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!h) return true;
  // An exited process can still be opened while someone holds a handle to it, so opening it proves
  // nothing. Its handle is signalled once it has ended, and a wait of 0 only asks without
  // blocking.
  const bool gone = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return gone;
}

// Cleans up after a failed check, so that a sleeper doesn't outlive its test; does nothing if the
// process can't be opened.
void end_process(DWORD id) {
  if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
    ::TerminateProcess(h, 1);
    ::CloseHandle(h);
  }
}

// --- checks ---------------------------------------------------------------------------------------

TEST(WindowsRunner, PassesEachArgumentAsItsOwnWord) {
  // The hard cases of Windows quoting. An empty word needs quotes to exist at all. A backslash is
  // literal except before a quote, so the one ending "space and trailing\" must be doubled, or it
  // would escape the closing quote and swallow the next argument. The last two words would change
  // if a shell were involved.
  const std::vector<std::string> args = {"args",
                                         "",
                                         "two words",
                                         "a\"b",
                                         "a\\b",
                                         "trailing\\",
                                         "space and trailing\\",
                                         "\\\\server\\share\\",
                                         "x\\\"y",
                                         "tab\there",
                                         "new\nline",
                                         "\"",
                                         "\\\"",
                                         "ünï→",
                                         "$(touch x); a|b & c",
                                         "%PATH%"};
  const auto out = run_child(args);
  // The child prints its mode word as well, so the expected text starts with it.
  std::string expected = "[args]\n";
  for (std::size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]\n";
  EXPECT_EQ(out.out, expected);
  EXPECT_EQ(out.exit_code, 0);
}

TEST(WindowsRunner, ReplacesTheTwoVariablesAndKeepsTheRest) {
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
  ScopedEnv ssh("git_ssh_command", "ssh -v");  // names are case-insensitive on Windows
  ScopedEnv kept("QUARVEL_TEST_KEPT", "kept value");
  ProcessSpec spec;
  spec.program = child_path();
  spec.args = {"env", "GIT_TERMINAL_PROMPT", "GIT_SSH_COMMAND", "QUARVEL_TEST_KEPT"};
  // Both names are already set in this process with other values, one of them in lower case; the
  // values given here must win over both, while the third variable passes through.
  spec.env = {{"GIT_TERMINAL_PROMPT", "0"},
              {"GIT_SSH_COMMAND", "ssh -o BatchMode=yes -o ConnectTimeout=10"}};
  spec.timeout_secs = 20;
  auto result = run_process(spec);
  EXPECT_TRUE(std::holds_alternative<ProcessOutput>(result));
  if (auto* out = std::get_if<ProcessOutput>(&result)) {
    EXPECT_EQ(out->out, std::string("GIT_TERMINAL_PROMPT=0\n"
                                    "GIT_SSH_COMMAND=ssh -o BatchMode=yes -o ConnectTimeout=10\n"
                                    "QUARVEL_TEST_KEPT=kept value\n"));
  }
}

// No variable that points git at another repository reaches a git run, whatever the letter case of
// its name; git speaks English to the engine and the user's language in the console.
TEST(WindowsRunner, NoInheritedVariablePointsGitAtAnotherRepository) {
  FakeGitOnPath fake;
  TempDir repo;
  TempDir elsewhere;
  std::vector<std::unique_ptr<ScopedEnv>> inherited;
  std::vector<std::string> names;
  for (std::string_view listed : kRepositoryEnvNames) {
    std::string name(listed);
    // Entries ending in * stand for a family of names, so one member is tested.
    if (name.back() == '*') name.back() = '0';  // GIT_CONFIG_KEY_0 for GIT_CONFIG_KEY_*
    names.push_back(name);
    std::string spelled = name;
    // The name is already counted here, so the second, fourth and so on are set in lower case.
    // names keeps the listed spelling, which is what the child is asked for.
    if (names.size() % 2 == 0) {
      for (char& c : spelled) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    }
    inherited.push_back(std::make_unique<ScopedEnv>(spelled, elsewhere.str()));
  }
  ScopedEnv kept("QUARVEL_TEST_KEPT", "kept value");
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  ScopedEnv language("language", "de");

  Args args = {"env"};
  args.insert(args.end(), names.begin(), names.end());
  for (const char* name : {"QUARVEL_TEST_KEPT", "LC_ALL", "LANGUAGE"}) args.push_back(name);
  std::string unset;
  for (const auto& name : names) unset += name + " unset\n";

  // The child skips the leading "-C <folder>" in env mode, so the names in args are all it reports
  // on.
  auto engine = run_git(repo.str(), args);
  EXPECT_TRUE(engine.has_value());
  if (engine) {
    EXPECT_EQ(engine->std_out,
              unset + "QUARVEL_TEST_KEPT=kept value\nLC_ALL=C.UTF-8\nLANGUAGE unset\n");
  }
  // Same environment and arguments, but here the inherited language variables must arrive
  // unchanged, while the repository variables must still be gone.
  auto console = run_git_in_users_language(repo.str(), args, DEFAULT_GIT_TIMEOUT_SECS);
  EXPECT_TRUE(console.has_value());
  if (console) {
    EXPECT_EQ(console->std_out,
              unset + "QUARVEL_TEST_KEPT=kept value\nLC_ALL=de_DE.UTF-8\nLANGUAGE=de\n");
  }
}

TEST(WindowsRunner, ReportsExitCodesAndUntrimmedOutput) {
  for (int code : {0, 1, 128}) {
    const auto out = run_child({"exit", std::to_string(code)});
    EXPECT_EQ(out.exit_code, code);
    EXPECT_EQ(out.out, std::string(" out \n\n"));
    EXPECT_EQ(out.err, std::string(" err \n"));
    EXPECT_EQ(out.timed_out, false);
  }
}

TEST(WindowsRunner, CollectsMegabytesOnBothStreams) {
  // The child alternates chunks of 100000 bytes between the streams, more than a pipe usually
  // holds. Reading one stream to its end before the other would leave the child blocked, so both
  // must be drained together.
  const auto out = run_child({"big", "4000000"});
  EXPECT_EQ(out.out.size(), 4000000u);
  EXPECT_EQ(out.err.size(), 4000000u);
  // Compared inside EXPECT_TRUE, so a failure doesn't print megabytes of text.
  EXPECT_TRUE(out.out == std::string(4000000, 'o'));
  EXPECT_TRUE(out.err == std::string(4000000, 'e'));
}

TEST(WindowsRunner, WritesInputAndClosesIt) {
  std::string input;
  // Comes to 1088890 bytes. The child echoes while it reads, so input must be written while output
  // is being collected, and its loop ends only once the input is closed.
  for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\n";
  const auto out = run_child({"cat"}, input);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(out.out == input);
}

TEST(WindowsRunner, InputThatIsNeverReadIsNoFailure) {
  for (int i = 0; i < 3; ++i) {
    // Eight mebibytes don't fit in the pipe, so the child exits while input is still unwritten.
    // The broken pipe that follows must not turn its exit code 0 into an error.
    const auto out = run_child({"ignore-input"}, std::string(8 * 1024 * 1024, 'x'));
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.out, std::string("done\n"));
  }
}

TEST(WindowsRunner, StandardInputIsTheNullDeviceWithoutInput) {
  // The null device is a character device that ends at once, hence "char 0"; given input arrives
  // through a pipe, here 3 bytes.
  EXPECT_EQ(run_child({"stdin-type"}).out, std::string("char 0\n"));
  EXPECT_EQ(run_child({"stdin-type"}, std::string("abc")).out, std::string("pipe 3\n"));
}

TEST(WindowsRunner, TimeOutEndsTheRun) {
  // The child writes a line to each stream before it sleeps, yet a timed-out run is expected to
  // report both as empty.
  const auto out = run_child({"sleep", "60"}, {}, 1);
  EXPECT_EQ(out.timed_out, true);
  EXPECT_EQ(out.out, std::string());
  EXPECT_EQ(out.err, std::string());
}

// The time-out starts to count once the child has started its own child and written that one's id
// (on a loaded machine, under wine, that alone can take longer than the time-out), so what is
// stopped is always a child with a child of its own.
TEST(WindowsRunner, TimeOutEndsWhatTheChildStarted) {
  TempDir scratch;
  const std::string file = scratch.str() + "\\grandchild.id";
  DWORD id = 0;
  ProcessSpec spec;
  spec.program = child_path();
  spec.args = {"grandchild", file};
  spec.timeout_secs = 1;
  spec.before_timeout = [&] { id = read_id(file, std::chrono::minutes(5)); };
  auto result = run_process(spec);
  ASSERT_TRUE(std::holds_alternative<ProcessOutput>(result));
  EXPECT_EQ(std::get<ProcessOutput>(result).timed_out, true);
  EXPECT_TRUE(id != 0);
  if (id == 0) return;
  // The grandchild sleeps for 60 seconds and this waits only 10, so its disappearance can't be its
  // own normal end.
  EXPECT_TRUE(eventually([&] { return process_gone(id); }));
  end_process(id);
}

TEST(WindowsRunner, AnExitedChildWhoseOffspringHoldsTheOutputOpenStillReturns) {
  TempDir scratch;
  const std::string file = scratch.str() + "\\straggler.id";
  // The child exits at once, but its sleeper has inherited the output handles and keeps them open
  // for 60 seconds. Waiting for the end of the output would run into the 20-second limit, so the
  // run has to finish on the child's exit.
  const auto out = run_child({"straggler", file});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.out, std::string("finished\n"));
  const DWORD id = read_id(file);
  EXPECT_TRUE(id != 0);
  if (id == 0) return;
  // The run must also stop what the child left behind, well before the sleeper would end by
  // itself.
  EXPECT_TRUE(eventually([&] { return process_gone(id); }));
  end_process(id);
}

TEST(WindowsRunner, AProgramThatIsNotThereFailsToStart) {
  TempDir empty;
  ScopedEnv path("PATH", empty.str());
  ProcessSpec spec;
  spec.program = "git";
  spec.args = {"status"};
  auto result = run_process(spec);
  EXPECT_TRUE(std::holds_alternative<ProcessError>(result));
  if (auto* error = std::get_if<ProcessError>(&result)) {
    EXPECT_TRUE(error->kind == ProcessFailure::start);
    // The system's own wording (Windows: "The system cannot find the file specified.").
    EXPECT_TRUE(ends_with(error->message, ". (os error 2)"));
  }
  auto git = run_git("C:\\repo", {"status"});
  EXPECT_TRUE(!git);
  if (!git) {
    EXPECT_TRUE(git.error().rfind("failed to run git: ", 0) == 0);
    EXPECT_TRUE(ends_with(git.error(), ". (os error 2)"));
    // Longer than prefix and suffix together, so the system's wording really stands between them.
    EXPECT_TRUE(git.error().size() > std::string("failed to run git: . (os error 2)").size());
  }
}

TEST(WindowsRunner, TheRunnerFindsGitOnPathAndPutsDashCFirst) {
  FakeGitOnPath fake;
  TempDir repo;
  auto out = run_git(repo.str(), {"args", "commit", "-m", "two words", ""});
  EXPECT_TRUE(out.has_value());
  if (!out) return;
  EXPECT_EQ(out->success, true);
  // The args mode also prints the "-C" pair, which shows that it comes first; the final empty
  // argument survives as "[]".
  EXPECT_EQ(out->std_out, "[-C]\n[" + repo.str() + "]\n[args]\n[commit]\n[-m]\n[two words]\n[]\n");

  auto env = run_git(repo.str(), {"env", "GIT_TERMINAL_PROMPT", "GIT_SSH_COMMAND"});
  EXPECT_TRUE(env.has_value());
  if (env) {
    EXPECT_EQ(env->std_out,
              std::string("GIT_TERMINAL_PROMPT=0\n"
                          "GIT_SSH_COMMAND=ssh -o BatchMode=yes -o ConnectTimeout=10\n"));
  }

  auto failed = run_git(repo.str(), {"exit", "1"});
  EXPECT_TRUE(failed.has_value());
  if (failed) {
    EXPECT_EQ(failed->success, false);
  }

  auto bytes = run_git(repo.str(), {"bytes"});
  EXPECT_TRUE(bytes.has_value());
  if (bytes) {
    // Each byte that can't be part of valid UTF-8 becomes one U+FFFD. The byte c3 opens a two-byte
    // sequence, but "(" can't continue it, so only c3 is replaced and "(" stays.
    EXPECT_EQ(bytes->std_out, std::string("a\uFFFDb\uFFFD(\n"));
    // The bytes ed a0 80 would encode a surrogate, which UTF-8 forbids; a0 can't follow ed, so the
    // three are replaced one by one.
    EXPECT_EQ(bytes->std_err, std::string("\uFFFD\uFFFD\uFFFDx\n"));
  }

  auto timed_out = run_git(repo.str(), {"sleep", "60"}, std::nullopt, 1);
  EXPECT_TRUE(timed_out.has_value());
  if (timed_out) {
    EXPECT_EQ(timed_out->success, false);
    EXPECT_EQ(timed_out->std_out, std::string());
    // "sleep" is no network command: the text does not speak of the network.
    EXPECT_EQ(timed_out->std_err, local_timeout_text(1));
  }

  // The carriage return must pass through in both directions: a patch with altered line ends may
  // no longer apply.
  auto patch = run_git(repo.str(), {"cat"}, std::string_view("diff --git a/x b/x\r\n"));
  EXPECT_TRUE(patch.has_value());
  if (patch) {
    EXPECT_EQ(patch->std_out, std::string("diff --git a/x b/x\r\n"));
  }

  const GitAvailability availability = check_git_available_blocking();
  EXPECT_EQ(availability.available, true);
  // The child prints this line with a space on either side and a line end, so the version is
  // expected trimmed, unlike the output of an ordinary run.
  EXPECT_EQ(availability.version.value_or("none"), std::string("git version 2.99.0.windows.1"));
}

TEST(WindowsRunner, TheRunnerRefusesARelativeRepositoryPath) {
  FakeGitOnPath fake;
  // Besides the empty and the plainly relative path, "\repo" depends on the current drive and
  // "C:repo" on the current folder of drive C. A working git is on PATH, so a missing program
  // can't be the cause of the refusal.
  for (const char* path : {"", "repo", "\\repo", "C:repo"}) {
    auto out = run_git(path, {"args"});
    EXPECT_TRUE(!out);
  }
}

// A NUL would end the whole command line CreateProcessW is given: nothing starts.
TEST(WindowsRunner, AnArgumentHoldingNulStartsNothing) {
  FakeGitOnPath fake;
  TempDir repo;
  ProcessSpec spec;
  spec.program = child_path();
  // The explicit length keeps the NUL and what follows; built from the bare literal, the string
  // would stop at "a".
  spec.args = {"args", std::string("a\0b", 3)};
  auto result = run_process(spec);
  EXPECT_TRUE(std::holds_alternative<ProcessError>(result));
  if (auto* error = std::get_if<ProcessError>(&result)) {
    EXPECT_TRUE(error->kind == ProcessFailure::start);
    EXPECT_EQ(error->message, std::string("an argument holds a NUL character"));
  }
  // The runner answers with a wording of its own, without the "failed to run git: " prefix of a
  // failed start.
  auto git = run_git(repo.str(), {"args", std::string("feature\0junk", 12)});
  EXPECT_TRUE(!git);
  if (!git) {
    EXPECT_EQ(git.error(), std::string("a git argument can't contain a NUL character."));
  }
  // The folder is an argument too, after "-C", and gets its own message.
  auto folder = run_git(repo.str() + std::string("\0x", 2), {"args"});
  EXPECT_TRUE(!folder);
  if (!folder) {
    EXPECT_EQ(folder.error(), std::string("the repository folder can't contain a NUL character."));
  }
}

}  // namespace
}  // namespace quarvel
