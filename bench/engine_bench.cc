// quarvel_bench REPO [REPEATS]: times the engine's queries on a large repository beside the plain git
// command lines each one stands for, so the engine's own cost shows as a ratio. Generate the
// repository with bench/make_repo.py (bench/run does both).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command/entry.h"
#include "git/commands/branches.h"
#include "git/commands/commit.h"
#include "git/commands/diffs.h"
#include "git/commands/working_tree.h"
#include "git/log.h"
#include "git/runner.h"
#include "util/text.h"

extern char** environ;

namespace {

using quarvel::Args;
using Clock = std::chrono::steady_clock;

// Runs `git -C repo args...` the plain way: no threads, blocking wait, output read to its end.
std::string plain_git(const std::string& repo, const Args& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = {"git", "-C", repo};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

struct Cost {
  double wall_ms;
  double cpu_ms;  // this process and every child it waited for, user and system
};

double cpu_ms_now() {
  auto ms = [](const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
  };
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return ms(self) + ms(children);
}

Cost measure(const std::function<void()>& run) {
  const double cpu = cpu_ms_now();
  const auto start = Clock::now();
  run();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
          cpu_ms_now() - cpu};
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The machine's load beside a figure: "1, 5 and 15 minutes".
std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return "?";
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  if (!read) return "?";
  std::string_view line(text);
  std::string out;
  for (int i = 0; i < 3; ++i) {
    const std::size_t space = line.find(' ');
    out += std::string(line.substr(0, space)) + (i < 2 ? " " : "");
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return out;
}

struct Pair {
  Cost engine;
  Cost git;
};

// Runs the two one after the other, repeats times, so that a change in the machine's load hits both
// alike; the medians of each. The processor time is steadier than the wall time on a busy machine.
Pair compare(int repeats, const std::function<void()>& engine, const std::function<void()>& git) {
  engine();  // warm the caches
  git();
  std::vector<double> ew, ec, gw, gc;
  for (int i = 0; i < repeats; ++i) {
    const Cost e = measure(engine);
    const Cost g = measure(git);
    ew.push_back(e.wall_ms);
    ec.push_back(e.cpu_ms);
    gw.push_back(g.wall_ms);
    gc.push_back(g.cpu_ms);
  }
  return {{median(ew), median(ec)}, {median(gw), median(gc)}};
}

template <class T>
void must(const quarvel::Expected<T>& result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error().c_str());
    std::exit(1);
  }
}

void report(const std::string& figure, const Pair& t, const std::vector<Args>& lines) {
  std::printf("%-36s %8.1f %8.1f %6.2fx  %8.1f %8.1f %6.2fx   ", figure.c_str(), t.engine.wall_ms,
              t.git.wall_ms, t.engine.wall_ms / t.git.wall_ms, t.engine.cpu_ms, t.git.cpu_ms,
              t.engine.cpu_ms / t.git.cpu_ms);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::printf("%s%s", i ? " ; " : "", quarvel::display_command(lines[i]).c_str());
  }
  std::printf("   (load %s)\n", load_average().c_str());
}

void bench_list_branches(const std::string& repo, int repeats) {
  const Args line = {"for-each-ref", "refs/heads", std::string(quarvel::kBranchListFormat)};
  const Pair t = compare(
      repeats, [&] { must(quarvel::list_branches_blocking(repo), "list_branches"); },
      [&] { plain_git(repo, line); });
  report("list_branches", t, {line});

  // The same counts the slow way: one rev-list per branch with an upstream, one after the other.
  auto branches = quarvel::list_branches_blocking(repo);
  must(branches, "list_branches");
  std::size_t with_upstream = 0, equal = 0;
  const auto start = Clock::now();
  plain_git(repo,
            {"for-each-ref", "refs/heads", "--format=%(HEAD)|%(refname:short)|%(upstream:short)"});
  for (const auto& b : *branches) {
    if (!b.upstream) continue;
    ++with_upstream;
    const std::string out =
        plain_git(repo, {"rev-list", "--left-right", "--count", *b.upstream + "..." + b.name});
    const auto counts = quarvel::split_white_space(out);
    const std::uint32_t behind = counts.size() > 0 ? quarvel::parse_count(counts[0]) : 0;
    const std::uint32_t ahead = counts.size() > 1 ? quarvel::parse_count(counts[1]) : 0;
    if (ahead == b.ahead && behind == b.behind) ++equal;
  }
  const double per_branch = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf(
      "%-36s %8s %8.1f %7s  %8s %8s %7s   git for-each-ref ... ; then for each branch: "
      "git rev-list --left-right --count upstream...branch (x%zu)\n",
      "  the per-branch way, once", "", per_branch, "", "", "", "", with_upstream);
  std::printf("  ahead/behind equal to the per-branch counts: %zu of %zu branches\n", equal,
              with_upstream);
}

void bench_commit_graph(const std::string& repo, int repeats, const char* label, bool kept_only,
                        bool first_only) {
  for (std::uint64_t limit : {30ull, 300ull, 3000ull}) {
    if (kept_only) break;
    const Args log = quarvel::graph_log_args(limit);
    // A repository's first call, as the window makes it: nothing kept yet. Without a commit-graph
    // file the whole walk that the window defers to a thread of its own is left out (it comes after
    // the answer).
    const Pair first_call = compare(
        repeats,
        [&] {
          quarvel::GraphOrderCache fresh;
          auto graph = quarvel::commit_graph_blocking(repo, limit, &fresh,
                                                      [](const std::function<void()>&) {});
          must(graph, "commit_graph");
          quarvel::answer_json(*graph);
        },
        [&] { plain_git(repo, log); });
    report("commit_graph " + std::to_string(limit) + ", first call " + label, first_call, {log});
    if (first_only) continue;
    const Args remotes = {"for-each-ref", "refs/remotes", "--format=%(objectname)"};
    auto engine = [&] {
      auto graph = quarvel::commit_graph_blocking(repo, limit);
      must(graph, "commit_graph");
      quarvel::answer_json(*graph);  // the answer the page gets
    };
    const Pair t = compare(repeats, engine, [&] {
      plain_git(repo, log);
      plain_git(repo, remotes);
    });
    const Pair alone = compare(repeats, engine, [&] { plain_git(repo, log); });
    report("commit_graph " + std::to_string(limit) + ", no kept history " + label, t,
           {log, remotes});
    report("  the same, against the log alone", alone, {log});
    // A refresh: the order of the same window was kept by an earlier call in the same state.
    quarvel::GraphOrderCache orders;
    const Pair kept = compare(
        repeats,
        [&] {
          auto graph = quarvel::commit_graph_blocking(repo, limit, &orders);
          must(graph, "commit_graph");
          quarvel::answer_json(*graph);
        },
        [&] { plain_git(repo, log); });
    report("  its order kept, against the log alone", kept, {log});
  }

  if (first_only) return;
  // Paging as the view does it, 30 more each time, over a kept history: the first page walks the
  // whole history, every later one takes its order from what was kept.
  quarvel::GraphOrderCache orders;
  double first_page = 0, later_pages = 0, longest_later = 0;
  const std::size_t reads_before = orders.state_reads();
  for (std::uint64_t limit = 30; limit <= 3000; limit += 30) {
    const Cost c = measure([&] {
      auto graph = quarvel::commit_graph_blocking(repo, limit, &orders);
      must(graph, "commit_graph");
      quarvel::answer_json(*graph);
    });
    if (limit == 30) {
      first_page = c.wall_ms;
    } else {
      later_pages += c.wall_ms;
      longest_later = std::max(longest_later, c.wall_ms);
    }
  }
  // git's own line for the deepest page, once, in the same run: what one walk of 3,000 costs.
  const Args deepest = quarvel::graph_log_args(3000);
  const double git_deepest = measure([&] { plain_git(repo, deepest); }).wall_ms;
  std::printf(
      "%-36s %8.1f   first page %.1f ms, the 99 others %.1f ms in all (longest %.1f ms); "
      "state read by git for %zu of the 100 pages; kept for the order: %.1f MB; git's line for "
      "3,000 once: %.1f ms (%s); load %s\n",
      (std::string("paging 30 to 3,000 ") + label).c_str(), first_page + later_pages, first_page,
      later_pages, longest_later, orders.state_reads() - reads_before,
      static_cast<double>(orders.memory_bytes()) / (1024.0 * 1024.0), git_deepest,
      quarvel::display_command(deepest).c_str(), load_average().c_str());

  // The refresh after a commit: main moves to a new commit on top of it (made with commit-tree, so
  // nothing else changes), and the graph of 30 is asked for again.
  const std::string main_tip =
      std::string(quarvel::trim(plain_git(repo, {"rev-parse", "refs/heads/main"})));
  std::vector<double> refresh, git_refresh;
  const Args first_page_line = quarvel::graph_log_args(30);
  for (int i = 0; i < std::max(3, repeats / 2); ++i) {
    const std::string commit = std::string(
        quarvel::trim(plain_git(repo, {"commit-tree", "-p", main_tip, "-m",
                                       "bench " + std::to_string(i), main_tip + "^{tree}"})));
    plain_git(repo, {"update-ref", "refs/heads/main", commit});
    refresh.push_back(measure([&] {
                        auto graph = quarvel::commit_graph_blocking(repo, 30, &orders);
                        must(graph, "commit_graph");
                        quarvel::answer_json(*graph);
                      }).wall_ms);
    git_refresh.push_back(measure([&] { plain_git(repo, first_page_line); }).wall_ms);
    plain_git(repo, {"update-ref", "refs/heads/main", main_tip});
    // And back to the state before, which is a change of refs too.
    must(quarvel::commit_graph_blocking(repo, 30, &orders), "commit_graph");
  }
  std::printf("%-36s %8.1f   median of %zu; git's line for the same window %.1f ms (%s); load %s\n",
              (std::string("  refresh after a commit ") + label).c_str(), median(refresh),
              refresh.size(), median(git_refresh),
              quarvel::display_command(first_page_line).c_str(), load_average().c_str());

  // The refresh after a branch is made where work goes on: on the parent of the commit the graph
  // shows first (as `git branch` just below the newest commit would), and deleted again.
  const std::string newest = std::string(quarvel::trim(plain_git(
      repo, {"rev-list", "--topo-order", "--max-count=1", "--branches", "--tags", "--remotes"})));
  const std::string below =
      std::string(quarvel::trim(plain_git(repo, {"rev-parse", newest + "~1"})));
  std::vector<double> branched;
  for (int i = 0; i < std::max(3, repeats / 2); ++i) {
    const std::string ref = "refs/heads/bench/branch-" + std::to_string(i);
    plain_git(repo, {"update-ref", ref, below});
    branched.push_back(measure([&] {
                         auto graph = quarvel::commit_graph_blocking(repo, 30, &orders);
                         must(graph, "commit_graph");
                         quarvel::answer_json(*graph);
                       }).wall_ms);
    plain_git(repo, {"update-ref", "-d", ref});
    must(quarvel::commit_graph_blocking(repo, 30, &orders), "commit_graph");
  }
  std::printf("%-36s %8.1f   median of %zu; load %s\n",
              (std::string("  refresh after a new branch ") + label).c_str(), median(branched),
              branched.size(), load_average().c_str());

  // A page of 30 once the walk is known: the same state asked again; and the deepest page again,
  // where what is left is the engine's own work on 3,000 rows (their fields, the layout, the answer).
  for (std::uint64_t limit : {30ull, 3000ull}) {
    std::vector<double> again;
    for (int i = 0; i < std::max(3, repeats); ++i) {
      again.push_back(measure([&] {
                        auto graph = quarvel::commit_graph_blocking(repo, limit, &orders);
                        must(graph, "commit_graph");
                        quarvel::answer_json(*graph);
                      }).wall_ms);
    }
    std::printf(
        "%-36s %8.1f   median of %zu\n",
        ("  a page of " + std::string(limit == 30 ? "30" : "3,000") + " again " + label).c_str(),
        median(again), again.size());
  }
}

void bench_working_tree(const std::string& repo, int repeats) {
  const Args status = {"--no-optional-locks", "status", "--porcelain=v1", "-z"};
  const Pair st = compare(
      repeats, [&] { must(quarvel::status_blocking(repo), "status"); },
      [&] { plain_git(repo, status); });
  report("status", st, {status});

  const Args head = {"rev-parse", "HEAD"};
  const Args branch = {"symbolic-ref", "--short", "HEAD"};
  const Args porcelain = {"--no-optional-locks", "status", "--porcelain"};
  const Pair fp = compare(
      repeats, [&] { must(quarvel::repo_fingerprint_blocking(repo), "repo_fingerprint"); },
      [&] {
        plain_git(repo, head);
        plain_git(repo, branch);
        plain_git(repo, porcelain);
      });
  report("repo_fingerprint", fp, {head, branch, porcelain});
}

// The plain git runs of this process without a background repack between repeats (a commit of
// thousands of files leaves as many loose objects), and every run with an identity. The engine's
// runs drop GIT_CONFIG_* (the repository's own settings rule them): there the generated
// repository's gc.auto=0 (bench/make_repo.py) keeps the engine's commits from repacking alike.
void prepare_git_environment() {
  ::setenv("GIT_CONFIG_COUNT", "1", 1);
  ::setenv("GIT_CONFIG_KEY_0", "gc.auto", 1);
  ::setenv("GIT_CONFIG_VALUE_0", "0", 1);
  for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(name, "Bench", 0);
  for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) {
    ::setenv(name, "bench@example.com", 0);
  }
}

// Runs engine and git one after the other, repeats times, each followed by `reset` (not timed).
Pair compare_with_reset(int repeats, const std::function<void()>& engine,
                        const std::function<void()>& git, const std::function<void()>& reset) {
  std::vector<double> ew, ec, gw, gc;
  for (int i = 0; i < repeats; ++i) {
    const Cost e = measure(engine);
    reset();
    const Cost g = measure(git);
    reset();
    ew.push_back(e.wall_ms);
    ec.push_back(e.cpu_ms);
    gw.push_back(g.wall_ms);
    gc.push_back(g.cpu_ms);
  }
  return {{median(ew), median(ec)}, {median(gw), median(gc)}};
}

// A commit of many changed files: the engine's commit (its checks, the commit, what it reads of the
// commit made, and its answer) beside git's own quiet commit line, both from the same staged state.
void bench_commit(const std::string& repo, int repeats, std::size_t count) {
  const std::string head = std::string(quarvel::trim(plain_git(repo, {"rev-parse", "HEAD"})));
  const std::string listed = plain_git(repo, {"ls-files", "-z"});
  std::size_t changed = 0;
  for (std::size_t pos = 0; pos < listed.size() && changed < count;) {
    const std::size_t end = listed.find('\0', pos);
    const std::string path = listed.substr(pos, end - pos);
    pos = end == std::string::npos ? listed.size() : end + 1;
    std::ofstream(std::filesystem::path(repo) / path, std::ios::app)
        << "a line of the bench commit\n";
    ++changed;
  }
  plain_git(repo, {"add", "-u"});
  const std::string message = "bench commit of " + std::to_string(changed) + " files";
  // git's own quiet commit: the summary it prints otherwise (every changed line counted) is no part
  // of a commit, and the engine does not ask for it.
  const Args line = {"commit", "-q", "-m", message};
  const Pair t = compare_with_reset(
      repeats,
      [&] {
        auto result = quarvel::commit_blocking(repo, message);
        must(result, "commit");
        if (result->outcome != quarvel::GitOutcome::success) {
          std::fprintf(stderr, "commit failed: %s\n", result->raw_stderr.value_or("").c_str());
          std::exit(1);
        }
        quarvel::answer_json(*result);
      },
      [&] { plain_git(repo, line); },
      [&] {
        plain_git(repo, {"reset", "--soft", head});
      });
  report("commit, " + std::to_string(changed) + " files staged", t, {line});
  plain_git(repo, {"reset", "--hard", head});
}

// The hunk view's read of one tracked file whose every line changed: the engine's file_hunks with
// its answer's JSON, beside git's diff of that file.
void bench_file_hunks(const std::string& repo, int repeats, std::size_t lines) {
  const std::string path = "src00/mod00/file00.txt";
  {
    std::ofstream file(std::filesystem::path(repo) / path, std::ios::trunc);
    for (std::size_t i = 0; i < lines; ++i)
      file << "changed line " << i << " of the bench's big hunk\n";
  }
  const Args line = {"diff", "--", path};
  std::size_t bytes = 0;
  const Pair t = compare(
      repeats,
      [&] {
        auto hunks = quarvel::file_hunks_blocking(repo, path);
        must(hunks, "file_hunks");
        bytes = quarvel::answer_json(*hunks).size();
      },
      [&] { plain_git(repo, line); });
  report("file_hunks, " + std::to_string(lines) + " lines changed", t, {line});
  auto hunks = quarvel::file_hunks_blocking(repo, path);
  must(hunks, "file_hunks");
  const Pair json = compare(
      repeats, [&] { quarvel::answer_json(*hunks); }, [&] { plain_git(repo, line); });
  report("  of which its answer's JSON", json, {line});
  std::printf("  the answer: %.1f MB of JSON\n", static_cast<double>(bytes) / (1024.0 * 1024.0));
  plain_git(repo, {"checkout", "--", path});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: quarvel_bench REPO [REPEATS] [--graph-only | --kept-only | --changes-only |"
        " --first-only]"
        " [--with-graph-only]\n");
    return 2;
  }
  const std::string repo = std::filesystem::absolute(argv[1]).string();
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  // Only the graph's figures, without and with a commit-graph file: the quick look after a change
  // to the history's walk, and the one that stays short on a history of a million commits.
  // --kept-only: of those, only paging and the refresh after a commit over the kept history.
  // --with-graph-only: only the figures with a commit-graph file (written when missing, and left).
  auto flag = [&](std::string_view name) {
    for (int i = 3; i < argc; ++i) {
      if (name == argv[i]) return true;
    }
    return false;
  };
  const bool kept_only = flag("--kept-only");
  // --first-only: of those, only a repository's first call (nothing kept) beside git's line.
  const bool first_only = flag("--first-only");
  const bool graph_only = kept_only || first_only || flag("--graph-only");
  // --changes-only: only a commit of 5,000 changed files and the hunks of a 50,000-line change.
  const bool changes_only = flag("--changes-only");
  const bool with_graph_only = flag("--with-graph-only");
  const std::filesystem::path commit_graph_file =
      std::filesystem::path(repo) / ".git" / "objects" / "info" / "commit-graph";

  const std::string commits(quarvel::trim(plain_git(repo, {"rev-list", "--count", "--all"})));
  const std::string tags(std::to_string(
      quarvel::split_lines(plain_git(repo, {"for-each-ref", "--format=x", "refs/tags"})).size()));
  std::printf("%s: %s commits, %s tags\n", repo.c_str(), commits.c_str(), tags.c_str());
  std::printf("%-36s %8s %8s %7s  %8s %8s %7s   %s\n", "figure (medians, ms)", "wall", "git",
              "ratio", "cpu", "git", "ratio", "git command lines (load: 1, 5 and 15 minutes)");
  if (!graph_only) {
    prepare_git_environment();
    bench_commit(repo, repeats, 5000);
    bench_file_hunks(repo, repeats, 50000);
  }
  if (changes_only) return 0;
  if (!graph_only) bench_list_branches(repo, repeats);

  if (!with_graph_only) {
    std::filesystem::remove(commit_graph_file);
    std::filesystem::remove_all(commit_graph_file.parent_path() / "commit-graphs");
    bench_commit_graph(repo, repeats, "(no commit-graph)", kept_only, first_only);
  }
  if (!with_graph_only || !std::filesystem::exists(commit_graph_file))
    plain_git(repo, {"commit-graph", "write", "--reachable"});
  if (!std::filesystem::exists(commit_graph_file)) {
    std::fprintf(stderr, "git commit-graph write did not write %s\n", commit_graph_file.c_str());
    return 1;
  }
  bench_commit_graph(repo, repeats, "(commit-graph)", kept_only, first_only);
  if (!with_graph_only) std::filesystem::remove(commit_graph_file);

  if (!graph_only) bench_working_tree(repo, repeats);
  return 0;
}
