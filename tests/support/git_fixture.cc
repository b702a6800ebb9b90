#include "support/git_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

extern char** environ;

namespace quarvel::testing {
namespace {

fs::path make_root() {
  std::string templ = (fs::temp_directory_path() / "quarvel-tests-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer.
  if (!::mkdtemp(templ.data())) std::abort();
  return templ;
}

// One root per test program; HOME and git's global config live inside it.
class IsolatedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    root() = make_root();
    const fs::path home = root() / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    ::setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_WORK_TREE");
    ::unsetenv("GIT_EDITOR");
    ::unsetenv("GIT_INDEX_FILE");
    ::setenv("LANG", "C", 1);
    ::setenv("LC_ALL", "C", 1);
    // Commits need an identity, and the test home has no other source for one. The file protocol
    // is allowed because git by default refuses local paths for submodule clones.
    write_file(home / ".gitconfig",
               "[user]\n\tname = Test User\n\temail = test@example.com\n"
               "[init]\n\tdefaultBranch = main\n"
               "[commit]\n\tgpgsign = false\n"
               "[protocol \"file\"]\n\tallow = always\n");
  }
  void TearDown() override {
    // The error code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(root(), ec);
  }
  // A function-local static exists whenever it is first asked for; before SetUp it is an empty
  // path.
  static fs::path& root() {
    static fs::path r;
    return r;
  }
};

// Registered during static initialization, ahead of the test run; GoogleTest takes ownership of
// the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new IsolatedEnvironment);

std::atomic<int> next_dir{0};

}  // namespace

fs::path test_home() { return IsolatedEnvironment::root() / "home"; }

TempDir::TempDir() {
  fs::path root = IsolatedEnvironment::root();
  // The root is still empty when a TempDir is built before SetUp, so the system's temporary
  // directory is used instead.
  if (root.empty()) root = fs::temp_directory_path();
  path_ = root / ("t" + std::to_string(::getpid()) + "-" + std::to_string(next_dir.fetch_add(1)));
  // Clears what an earlier process with the same id may have left under this name.
  fs::remove_all(path_);
  fs::create_directories(path_);
  // Resolves symbolic links, so the path compares equal to the real paths git prints. The
  // directory must exist by now.
  path_ = fs::canonical(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

CommandOutput run_command(const std::vector<std::string>& argv, const fs::path& cwd,
                          std::string_view input) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  // Close-on-exec keeps the child from inheriting the pipes' original descriptors. If it held the
  // write end of its own input, it would never see the end of it. The copies made by dup2 below
  // stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC) || ::pipe2(in_pipe, O_CLOEXEC)) {
    std::abort();
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::string cwd_text = cwd.string();
  // Affects the child only; an empty cwd leaves it in the test program's directory.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd_text.c_str());
  // The spawn call wants mutable char pointers, so the words are copied; the copies must outlive
  // the call.
  std::vector<std::string> words = argv;
  std::vector<char*> cargv;
  for (auto& w : words) cargv.push_back(w.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  // The parent then closes its copies of the child's ends. While it held the write ends, the
  // readers below would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  CommandOutput result;
  if (rc != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    result.err = "spawn failed";
    return result;
  }
  std::string in(input);
  // Writing on its own thread lets the child produce output before it has read all its input,
  // without either side blocking on a full pipe. Closing the descriptor afterwards gives the child
  // end of file, at once for empty input.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < in.size()) {
      ssize_t n = ::write(in_pipe[1], in.data() + done, in.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
  });
  auto drain = [](int fd, std::string* into) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into->append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  };
  // One reader for each stream, because a child blocked on a full error pipe would never finish
  // its output, and the reverse.
  std::thread out_reader(drain, out_pipe[0], &result.out);
  std::thread err_reader(drain, err_pipe[0], &result.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The threads use local variables and result, so all must finish before the return. A reader
  // ends only when the last holder of the pipe closes it, so a background process that kept the
  // child's output open delays this.
  writer.join();
  out_reader.join();
  err_reader.join();
  // A child ended by a signal has no exit status and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void write_file(const fs::path& path, std::string_view content) {
  // A bare file name has no parent to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TestRepo::TestRepo(bool bare) {
  // Naming the branch here makes it "main" whatever the configuration says.
  std::vector<std::string> args = {"git", "init", "-q", "-b", "main"};
  if (bare) args.push_back("--bare");
  args.push_back(dir_.str());
  auto r = run_command(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

CommandOutput TestRepo::try_git(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"git", "-C", str()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

std::string TestRepo::git(const std::vector<std::string>& args) const {
  auto r = try_git(args);
  // A failure is recorded but does not stop the test; the output is still returned. Use try_git()
  // where git is expected to fail.
  EXPECT_EQ(r.exit_code, 0) << "git " << ::testing::PrintToString(args) << ": " << r.err;
  return r.out;
}

void TestRepo::write(const std::string& relative, std::string_view content) const {
  write_file(path() / relative, content);
}

std::string TestRepo::read(const std::string& relative) const {
  return read_file(path() / relative);
}

std::string TestRepo::commit_file(const std::string& relative, std::string_view content,
                                  const std::string& message) const {
  write(relative, content);
  // The "--" keeps a file name that starts with a dash from being read as an option.
  git({"add", "--", relative});
  git({"commit", "-q", "-m", message});
  return head();
}

std::string TestRepo::head() const {
  std::string h = git({"rev-parse", "HEAD"});
  while (!h.empty() && (h.back() == '\n' || h.back() == '\r')) h.pop_back();
  return h;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // old_ stays empty when the variable was not set, so the destructor can tell unset from set to
  // an empty text.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

FakeGitOnPath::FakeGitOnPath(std::string_view script) {
  const fs::path git = dir_.path() / "git";
  write_file(git, script);
  // The PATH search runs only files with execute permission.
  fs::permissions(git, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const char* old = std::getenv("PATH");
  old_path_ = old ? old : "";
  // Being first, the directory wins over the real git for every later lookup by name.
  const std::string path = dir_.str() + ":" + old_path_;
  ::setenv("PATH", path.c_str(), 1);
}

FakeGitOnPath::~FakeGitOnPath() { ::setenv("PATH", old_path_.c_str(), 1); }

std::string real_git_path() {
  CommandOutput found = run_command({"sh", "-c", "command -v git"});
  EXPECT_EQ(found.exit_code, 0) << "no git on PATH";
  while (!found.out.empty() && found.out.back() == '\n') found.out.pop_back();
  return found.out;
}

// real_git_path() runs while the script text is being built, before the fake is on PATH. Looked up
// later, it would find the script itself, which would then run itself forever. The step may use
// $GIT and $LOG, and the last line hands the unchanged arguments to the real git.
GitInFront::GitInFront(std::string_view step)
    : log_(logs_.path() / "runs"),
      fake_("#!/bin/sh\nGIT='" + real_git_path() + "' LOG='" + log_.string() + "'\n" +
            std::string(step) + "\nexec \"$GIT\" \"$@\"\n") {}

std::string GitInFront::take_log() {
  std::error_code ec;
  if (!fs::exists(log_, ec)) return "";
  std::string text = read_file(log_);
  // Removing the log makes the next call return only what was written since this one.
  fs::remove(log_, ec);
  return text;
}

void sign_and_show_signatures(const TestRepo& repo) {
  // Kept inside .git, so it does not show up as an untracked file; the repository must not be
  // bare.
  const fs::path program = repo.path() / ".git" / "test-signer";
  // With --verify the script reports a good signature; otherwise it reads all of the data to be
  // signed and prints a fixed signature block. No key is needed.
  write_file(
      program,
      "#!/bin/sh\n"
      "case \"$*\" in\n"
      "  *--verify*) echo 'gpg: Good signature from \"Test\"' >&2; "
      "echo '[GNUPG:] GOODSIG 0 Test';;\n"
      "  *) cat >/dev/null; echo '[GNUPG:] SIG_CREATED ' >&2;\n"
      "     printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nabc\\n-----END PGP SIGNATURE-----\\n';;\n"
      "esac\n");
  fs::permissions(program, fs::perms::owner_all);
  repo.git({"config", "gpg.program", program.string()});
  // Makes git log check signatures by default, so its output gains the signer's lines.
  repo.git({"config", "log.showSignature", "true"});
}

}  // namespace quarvel::testing
