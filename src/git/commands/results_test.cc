/*
 * Checks how git outcomes are built, written as JSON and classified from git's error text,
 * together with the small queries behind them: short hashes, rewound remotes, commit counts and
 * upstream names. The JSON and short-hash tests compare plain values and need no repository. The
 * rewind and upstream tests run real git in temporary repositories, where WithRemote supplies a
 * main that is pushed and tracked. Two tests put a shell script in git's place: one to show that
 * git is not run, the other to feed chosen output to count_commits. Rejected pushes tie the halves
 * together, as the classifier's rewound value is compared with the state is_rewound was asked
 * about.
 */
#include "git/commands/results.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "git/runner.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::FakeGitOnPath;
using testing::TempDir;
using testing::TestRepo;

// A loopback port that had no listener a moment ago: connecting to it is refused at once.
int unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free port. The number is known only after bind, so getsockname
  // reads it back into addr, and closing the socket without a listen leaves nobody answering
  // there.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // getsockname reads this as the size of the buffer and writes back the size it used, so it must
  // be set before the call.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is stored in network byte order; callers put it into a URL as a plain number.
  return ntohs(addr.sin_port);
}

TEST(GitResultJson, WritesFieldsInDeclaredOrderAndDataKeysInByteOrder) {
  // The keys go in unsorted on purpose, so the expected text shows the writer's order and not that
  // of insertion. "Zed" comes first because Z (0x5A) sorts below the lower-case letters, and
  // "before" precedes "beforeHead" because a prefix sorts before the longer key.
  Json data = Json::object();
  data["files"] = 2;
  data["beforeHead"] = "1a2b3c4";
  data["branch"] = "main";
  data["before"] = "1a2b3c4";
  data["after"] = "5d6e7f8";
  data["Zed"] = true;
  EXPECT_EQ(serialize_git_result(git_result_ok("git commit -m \"x y\"", data)),
            "{\"success\":true,\"auth_error\":false,\"network_error\":false,\"conflict\":false,"
            "\"non_fast_forward\":false,\"raw_stderr\":null,\"data\":{\"Zed\":true,"
            "\"after\":\"5d6e7f8\",\"before\":\"1a2b3c4\",\"beforeHead\":\"1a2b3c4\","
            "\"branch\":\"main\",\"files\":2},\"command\":\"git commit -m \\\"x y\\\"\"}");

  // A null value keeps its key in the output: beforeHead is written as null and not dropped.
  Json first_commit = Json::object();
  first_commit["beforeHead"] = nullptr;
  EXPECT_EQ(serialize_git_result(git_result_ok("git commit", first_commit)),
            "{\"success\":true,\"auth_error\":false,\"network_error\":false,\"conflict\":false,"
            "\"non_fast_forward\":false,\"raw_stderr\":null,\"data\":{\"beforeHead\":null},"
            "\"command\":\"git commit\"}");
}

TEST(GitResultJson, BuildsEachOutcome) {
  // A failure carries its text in raw_stderr, with quotes and the newline escaped, and its data is
  // an empty object, not null.
  EXPECT_EQ(serialize_git_result(git_result_failed("git push", "error: \"x\"\n")),
            "{\"success\":false,\"auth_error\":false,\"network_error\":false,\"conflict\":false,"
            "\"non_fast_forward\":false,\"raw_stderr\":\"error: \\\"x\\\"\\n\",\"data\":{},"
            "\"command\":\"git push\"}");
  // Only object keys are sorted. The file list keeps the order it was given, so b.txt stays ahead
  // of a.txt.
  EXPECT_EQ(serialize_git_result(git_result_conflict("git merge dev", "main", {"b.txt", "a.txt"})),
            "{\"success\":false,\"auth_error\":false,\"network_error\":false,\"conflict\":true,"
            "\"non_fast_forward\":false,\"raw_stderr\":null,"
            "\"data\":{\"branch\":\"main\",\"files\":[\"b.txt\",\"a.txt\"]},"
            "\"command\":\"git merge dev\"}");
  // The variant with a target adds one more data key, which lands after files by the same byte
  // order. raw_stderr stays null for a conflict.
  EXPECT_EQ(serialize_git_result(
                git_result_conflict_with_target("git rebase dev", "main", "dev", {"a.txt"})),
            "{\"success\":false,\"auth_error\":false,\"network_error\":false,\"conflict\":true,"
            "\"non_fast_forward\":false,\"raw_stderr\":null,"
            "\"data\":{\"branch\":\"main\",\"files\":[\"a.txt\"],\"target\":\"dev\"},"
            "\"command\":\"git rebase dev\"}");
  // Invalid UTF-8 in a text never makes the writer fail.
  EXPECT_NE(serialize_git_result(git_result_failed("git x", "bad \xff")).find("\"bad \uFFFD\""),
            std::string::npos);
}

// One row: the error text and what the classifier must make of it. Either exactly one of the three
// flags is set and plain is false, or no flag is set, plain is true and data is {}.
struct Classified {
  std::string error_text;
  bool auth, network, non_fast_forward;
  std::string data;  // the data object's JSON
  bool plain;        // a plain failure keeps the text as raw_stderr
};

TEST(ClassifyNetworkFailure, SortsErrorOutputIntoTheFourOutcomes) {
  // Some texts match more than one kind, so precedence matters. "Permission denied (publickey)"
  // followed by "Could not read from remote repository" is an authentication error, while the
  // second sentence alone is a network error. A rejection counts by its reason, in any letter
  // case: "(fetch first)" and "(Non-Fast-Forward)" do, "(stale info)" does not, and a hint without
  // the "[rejected]" mark stays a plain failure.
  const Classified cases[] = {
      {"fatal: Authentication failed for 'https://example.com/r.git/'", true, false, false,
       R"({"remote":"origin"})", false},
      {"fatal: could not read Username for 'https://example.com': terminal prompts disabled", true,
       false, false, R"({"remote":"origin"})", false},
      {"git@example.com: Permission denied (publickey).\r\nfatal: Could not read from remote "
       "repository.",
       true, false, false, R"({"remote":"origin"})", false},
      {"remote: Invalid username or password.", true, false, false, R"({"remote":"origin"})",
       false},
      {"fatal: unable to access 'https://example.com/r.git/': The requested URL returned "
       "error: 403",
       true, false, false, R"({"remote":"origin"})", false},
      {"remote: HTTP 403 Forbidden", true, false, false, R"({"remote":"origin"})", false},
      // A "403" inside a folder's name, a URL's path or a hash is no answer of a server: a rejected
      // push from /tmp/t12403-1 is still a rejected push.
      {" ! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to "
       "'/tmp/t12403-1/remote'",
       false, false, true, R"({"remote":"origin","rewound":false})", false},
      {"fatal: unable to access 'https://example.com/403/r.git/': The requested URL returned "
       "error: 404",
       false, false, false, "{}", true},
      {"error: failed to push some refs to '/srv/git/repo-403'", false, false, false, "{}", true},
      {"could not read Password for 'x'", true, false, false, R"({"remote":"origin"})", false},
      {std::string(GIT_TIMEOUT_MESSAGE), false, true, false, R"({"remote":"origin"})", false},
      {"ssh: connect to host example.com port 22: Connection timed out", false, true, false,
       R"({"remote":"origin"})", false},
      {"fatal: unable to access 'https://x/': Could not resolve host: x", false, true, false,
       R"({"remote":"origin"})", false},
      {"Failed to connect to 127.0.0.1 port 9: Connection refused", false, true, false,
       R"({"remote":"origin"})", false},
      {"connect: Network is unreachable", false, true, false, R"({"remote":"origin"})", false},
      // The http(s) transport's own words: a closed port, a host out of reach, a name or a proxy
      // that cannot be resolved, and its time-outs.
      {"fatal: unable to access 'http://127.0.0.1:9/r.git/': Failed to connect to 127.0.0.1 port "
       "9 after 0 ms: Couldn't connect to server",
       false, true, false, R"({"remote":"origin"})", false},
      {"fatal: unable to access 'https://192.0.2.1/r.git/': Failed to connect to 192.0.2.1 port "
       "443 after 3051 ms: No route to host",
       false, true, false, R"({"remote":"origin"})", false},
      {"fatal: unable to access 'https://x/': Couldn't resolve host 'x'", false, true, false,
       R"({"remote":"origin"})", false},
      {"fatal: unable to access 'https://x/': Could not resolve proxy: proxy.example", false, true,
       false, R"({"remote":"origin"})", false},
      {"fatal: unable to access 'https://x/': Failed to connect to x port 443 after 130003 ms: "
       "Timeout was reached",
       false, true, false, R"({"remote":"origin"})", false},
      {"error: RPC failed; curl 28 Operation too slow. Less than 1000 bytes/sec transferred the "
       "last 1 seconds",
       false, true, false, R"({"remote":"origin"})", false},
      {"fatal: unable to access 'https://x/': Resolving timed out after 10000 milliseconds", false,
       true, false, R"({"remote":"origin"})", false},
      {"fatal: Could not read from remote repository.", false, true, false,
       R"({"remote":"origin"})", false},
      // A remote without "/" has no branch to ask about: never rewound, and no git runs.
      {" ! [rejected]        main -> main (fetch first)\nerror: failed to push", false, false, true,
       R"({"remote":"origin","rewound":false})", false},
      {" ! [REJECTED] main -> main (Non-Fast-Forward)", false, false, true,
       R"({"remote":"origin","rewound":false})", false},
      {" ! [rejected] main -> main (stale info)", false, false, false, "{}", true},
      {"hint: Updates were rejected because the tip is behind (non-fast-forward)", false, false,
       false, "{}", true},
      {"Everything up-to-date? No: Fatal Error", false, false, false, "{}", true},
      {"", false, false, false, "{}", true},
  };
  // No git may run for these; a fake one would leave a mark.
  TempDir scratch;
  // Lies in the scratch folder, so it cannot exist before the loop and its presence later can only
  // come from the script.
  const auto marker = scratch.path() / "ran";
  FakeGitOnPath fake("#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n");
  for (const auto& c : cases) {
    const GitResult r = classify_network_failure(scratch.str(), "git push", c.error_text, "origin");
    // Success and conflict have no column in the table, so they are ruled out here. Without these
    // two checks a row with three false flags would accept either of them.
    EXPECT_NE(r.outcome, GitOutcome::success) << c.error_text;
    EXPECT_NE(r.outcome, GitOutcome::conflict) << c.error_text;
    // Comparing the two booleans checks both directions: the outcome must be there when the flag
    // is set and absent when it is not.
    EXPECT_EQ(r.outcome == GitOutcome::auth_error, c.auth) << c.error_text;
    EXPECT_EQ(r.outcome == GitOutcome::network_error, c.network) << c.error_text;
    EXPECT_EQ(r.outcome == GitOutcome::non_fast_forward, c.non_fast_forward) << c.error_text;
    EXPECT_EQ(r.data.dump(), c.data) << c.error_text;
    EXPECT_EQ(r.command, "git push");
    if (c.plain) {
      // raw_stderr is optional, and an empty error text must still be present as an empty string:
      // the last row fails if the value is missing.
      EXPECT_EQ(r.raw_stderr, c.error_text);
    } else {
      EXPECT_FALSE(r.raw_stderr) << c.error_text;
    }
  }
  // Checked once after the loop, since a single run of the script for any row leaves the file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Trimming has to come before cutting: "  abcdefghij  " gives "abcdefg", while cutting first would
// leave "  abcde". Shorter texts come back whole. In the last row each letter takes two bytes in
// UTF-8, so a cut after seven bytes would split the fourth one.
TEST(ShortHash, KeepsTheFirstSevenCharactersOfTheTrimmedText) {
  const std::pair<std::string, std::string> cases[] = {
      {"0123456789abcdef0123456789abcdef01234567\n", "0123456"},
      {"  abcdefghij  ", "abcdefg"},
      {"abcde", "abcde"},
      {"", ""},
      {" \n", ""},
      // Characters, not bytes.
      {"ääääääääää", "äääääää"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(short_hash(in), out) << in;
}

// A repository with a bare repository on disk as its remote "origin", main pushed and tracked.
struct WithRemote {
  TestRepo remote{true};
  TestRepo local;
  // The revision of the pushed commit, which tests use as the target of a hard reset.
  std::string first;
  // The order matters: origin must be known and main must hold a commit before the push, and -u
  // records the upstream that head_upstream later reports.
  WithRemote() {
    local.git({"remote", "add", "origin", remote.str()});
    first = local.commit_file("a.txt", "1\n", "one");
    local.git({"push", "-q", "-u", "origin", "main"});
  }
};

// Commit "two" is made and pushed here, then the hard reset moves HEAD back to the first commit.
// The remote tip is then a commit this HEAD once pointed at, which is what counts as rewound.
TEST(IsRewound, IsTrueWhenTheRemoteTipIsACommitHeadLeft) {
  WithRemote repos;
  repos.local.commit_file("a.txt", "2\n", "two");
  repos.local.git({"push", "-q", "origin", "main"});
  repos.local.git({"reset", "-q", "--hard", repos.first});
  EXPECT_TRUE(is_rewound(repos.local.str(), "origin/main"));

  // No push runs; the text alone makes this a rejection. Because the upstream names a branch after
  // the slash, the classifier can ask the remote and report rewound as true.
  const std::string rejected = " ! [rejected]        main -> main (fetch first)\n";
  const GitResult r =
      classify_network_failure(repos.local.str(), "git push", rejected, "origin/main");
  EXPECT_EQ(r.outcome, GitOutcome::non_fast_forward);
  EXPECT_EQ(r.data.dump(), R"({"remote":"origin/main","rewound":true})");
}

// Branch names may hold slashes themselves, so "origin/feature/login" means branch feature/login
// on origin. The remote has no branch called feature, so the shorter name must not match the
// longer one.
TEST(IsRewound, AsksForTheWholeBranchPartOfTheUpstream) {
  WithRemote repos;
  repos.local.git({"switch", "-q", "-c", "feature/login"});
  repos.local.commit_file("b.txt", "b\n", "login");
  repos.local.git({"push", "-q", "-u", "origin", "feature/login"});
  repos.local.git({"reset", "-q", "--hard", repos.first});
  EXPECT_TRUE(is_rewound(repos.local.str(), "origin/feature/login"));
  EXPECT_FALSE(is_rewound(repos.local.str(), "origin/feature"));
}

TEST(IsRewound, IsFalseForATipHeadNeverHadAndForEveryFailure) {
  WithRemote repos;
  // Someone else pushes a commit the local HEAD never pointed at.
  TempDir other;
  // The exit codes of the clone and the push are asserted, because is_rewound also answers false
  // on failures and a broken setup could pass unnoticed.
  auto cloned = testing::run_command({"git", "clone", "-q", repos.remote.str(), other.str()});
  ASSERT_EQ(cloned.exit_code, 0) << cloned.err;
  testing::write_file(other.path() / "c.txt", "c\n");
  testing::run_command({"git", "-C", other.str(), "add", "c.txt"});
  testing::run_command({"git", "-C", other.str(), "commit", "-q", "-m", "theirs"});
  auto pushed = testing::run_command({"git", "-C", other.str(), "push", "-q", "origin", "main"});
  ASSERT_EQ(pushed.exit_code, 0) << pushed.err;
  // The local repository has not fetched, so the remote tip is a commit it does not even hold.
  EXPECT_FALSE(is_rewound(repos.local.str(), "origin/main"));

  // No such branch on the remote, no such remote, an unreachable remote, no repository at all.
  EXPECT_FALSE(is_rewound(repos.local.str(), "origin/nope"));
  EXPECT_FALSE(is_rewound(repos.local.str(), "nosuchremote/main"));
  // This remote is configured, unlike nosuchremote, so the failure comes from the connection and
  // not from looking up the name.
  repos.local.git({"remote", "add", "dead",
                   "http://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/r.git"});
  EXPECT_FALSE(is_rewound(repos.local.str(), "dead/main"));
  TempDir not_a_repo;
  EXPECT_FALSE(is_rewound(not_a_repo.str(), "origin/main"));

  // A failed question to the remote does not change the classification: the push is still a
  // non-fast-forward, only with rewound false.
  const GitResult r = classify_network_failure(
      repos.local.str(), "git push", "! [rejected] main -> main (non-fast-forward)", "dead/main");
  EXPECT_EQ(r.outcome, GitOutcome::non_fast_forward);
  EXPECT_EQ(r.data.dump(), R"({"remote":"dead/main","rewound":false})");
}

TEST(CountCommits, CountsARangeOrReturnsGitsErrorOutput) {
  TestRepo repo;
  const std::string one = repo.commit_file("a.txt", "1\n", "one");
  repo.commit_file("a.txt", "2\n", "two");
  repo.commit_file("a.txt", "3\n", "three");
  auto all = count_commits(repo.str(), "HEAD");
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(*all, 3u);
  // The start of a range is excluded: of the three commits, one..HEAD leaves "two" and "three".
  auto range = count_commits(repo.str(), one + "..HEAD");
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(*range, 2u);

  auto bad = count_commits(repo.str(), "nope..HEAD");
  ASSERT_FALSE(bad);
  // The wording depends on the installed git, so the expected text is taken from a run of the same
  // query and compared whole.
  const auto expected = repo.try_git({"rev-list", "--count", "nope..HEAD"});
  ASSERT_NE(expected.exit_code, 0);
  EXPECT_EQ(bad.error(), expected.err);

  // A relative folder is an error with its own text and not a count of zero.
  auto relative = count_commits("repo", "HEAD");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "the repository folder must be an absolute path.");
}

TEST(CountCommits, ReadsUnreadableOutputAsZero) {
  // The whole trimmed text must be a number: "1x" gives 0, not 1. A leading plus is accepted if
  // digits follow, a minus is not. 4294967295 is the largest value a 32-bit count holds, and one
  // more reads as 0.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"12\\n", 12},
      {" 12 \\n", 12},
      {"+7\\n", 7},
      {"4294967295\\n", 4294967295u},
      {"4294967296\\n", 0},
      {"-1\\n", 0},
      {"+\\n", 0},
      {"1x\\n", 0},
      {"", 0},
  };
  // An empty folder is enough, because the script never looks at it; it only has to be an absolute
  // path.
  TempDir repo;
  for (const auto& [printed, count] : cases) {
    // The rows hold a backslash and an n, not a newline; %b makes the shell's printf turn them
    // into one.
    FakeGitOnPath fake("#!/bin/sh\nprintf '%b' '" + printed + "'\n");
    auto n = count_commits(repo.str(), "HEAD");
    // The script exits with 0, so unreadable output is still an answer holding 0, not an error.
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, count) << printed;
  }
}

TEST(HeadUpstream, NamesTheTrackedBranchOrNone) {
  WithRemote repos;
  EXPECT_EQ(head_upstream(repos.local.str()), "origin/main");
  // The new branch starts at the same commit as main but has no upstream of its own.
  repos.local.git({"switch", "-q", "-c", "untracked"});
  EXPECT_EQ(head_upstream(repos.local.str()), std::nullopt);
  // A detached HEAD is on no branch, so there is nothing to have an upstream, even though main at
  // that commit has one.
  repos.local.git({"switch", "-q", "--detach", "main"});
  EXPECT_EQ(head_upstream(repos.local.str()), std::nullopt);
  // Unlike count_commits, which returns an error text for a relative folder, this query folds the
  // failure into "none".
  EXPECT_EQ(head_upstream("relative"), std::nullopt);
}

}  // namespace
}  // namespace quarvel
