#include "git/log.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "git/log_walk.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::TestRepo;
namespace fs = std::filesystem;

constexpr const char* kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// Builds exact histories with commit-tree: each commit gets its own committer time, so git's order
// among branch tips is fixed.
class HistoryBuilder {
 public:
  explicit HistoryBuilder(const TestRepo& repo) : repo_(repo) {}

  const std::string& commit(const std::string& name, const std::vector<std::string>& parents = {}) {
    const std::string when = "@" + std::to_string(1'700'000'000 + 100 * ++clock_) + " +0000";
    std::vector<std::string> argv = {"env",
                                     "GIT_AUTHOR_DATE=" + when,
                                     "GIT_COMMITTER_DATE=" + when,
                                     "git",
                                     "-C",
                                     repo_.str(),
                                     "commit-tree",
                                     kEmptyTree,
                                     "-m",
                                     name};
    for (const auto& parent : parents) {
      argv.push_back("-p");
      argv.push_back(hashes_.at(parent));
    }
    auto out = testing::run_command(argv);
    EXPECT_EQ(out.exit_code, 0) << out.err;
    hashes_[name] = out.out.substr(0, out.out.find('\n'));
    return hashes_[name];
  }
  void ref(const std::string& refname, const std::string& name) const {
    repo_.git({"update-ref", refname, hashes_.at(name)});
  }
  const std::string& operator[](const std::string& name) const { return hashes_.at(name); }
  // The commit's name from its hash.
  std::string name_of(const std::string& hash) const {
    for (const auto& [name, h] : hashes_) {
      if (h == hash) return name;
    }
    return "?";
  }

 private:
  const TestRepo& repo_;
  std::map<std::string, std::string> hashes_;
  int clock_ = 0;
};

// A layout written by hand: rows "name@lane", edges "from(lane,row)->to(lane,row)".
struct Layout {
  std::vector<std::string> rows;
  std::vector<std::string> edges;
  std::uint64_t lane_count;
};

template <class NameOf>
Layout describe(const CommitGraph& graph, NameOf name_of) {
  Layout layout{{}, {}, graph.lane_count};
  for (std::size_t i = 0; i < graph.commits.size(); ++i) {
    const auto& c = graph.commits[i];
    EXPECT_EQ(c.row, i);
    layout.rows.push_back(name_of(c.hash) + "@" + std::to_string(c.lane));
  }
  for (const auto& e : graph.edges) {
    layout.edges.push_back(name_of(e.from) + "(" + std::to_string(e.from_lane) + "," +
                           std::to_string(e.from_row) + ")->" + name_of(e.to) + "(" +
                           std::to_string(e.to_lane) + "," + std::to_string(e.to_row) + ")");
  }
  return layout;
}

void expect_layout(const Layout& got, const Layout& want, const std::string& what) {
  EXPECT_EQ(got.rows, want.rows) << what;
  EXPECT_EQ(got.edges, want.edges) << what;
  EXPECT_EQ(got.lane_count, want.lane_count) << what;
}

LogEntry entry(const std::string& hash, std::vector<std::string> parents) {
  return LogEntry{hash, std::move(parents), "a", "now", hash, {}};
}

TEST(GraphLayout, LanesFollowTheSlots) {
  struct Case {
    const char* what;
    std::vector<LogEntry> window;
    Layout want;
  };
  const Case cases[] = {
      {"merge M(A,B), A(C), B(C), C",
       {entry("M", {"A", "B"}), entry("A", {"C"}), entry("B", {"C"}), entry("C", {})},
       {{"M@0", "A@0", "B@1", "C@0"},
        {"M(0,0)->A(0,1)", "M(0,0)->B(1,2)", "A(0,1)->C(0,3)", "B(1,2)->C(0,3)"},
        2}},
      {"a second parent that a slot already expects adds no slot",
       {entry("X", {"B"}), entry("M", {"A", "B"}), entry("A", {"B"}), entry("B", {})},
       {{"X@0", "M@1", "A@1", "B@0"},
        {"X(0,0)->B(0,3)", "M(1,1)->A(1,2)", "M(1,1)->B(0,3)", "A(1,2)->B(0,3)"},
        2}},
      {"a new tip takes the lowest freed slot",
       {entry("P", {"Q", "R"}), entry("R", {}), entry("S", {"Q"}), entry("Q", {})},
       {{"P@0", "R@1", "S@1", "Q@0"}, {"P(0,0)->Q(0,3)", "P(0,0)->R(1,1)", "S(1,2)->Q(0,3)"}, 2}},
      {"the slot freed where two lines meet is reused",
       {entry("M", {"A", "B"}), entry("A", {"C"}), entry("B", {"C"}), entry("C", {"D"}),
        entry("N", {"E"})},
       {{"M@0", "A@0", "B@1", "C@0", "N@1"},
        {"M(0,0)->A(0,1)", "M(0,0)->B(1,2)", "A(0,1)->C(0,3)", "B(1,2)->C(0,3)"},
        2}},
      {"parents outside the window give no edge and no lane",
       {entry("T", {"U", "V"}), entry("U", {"W"})},
       {{"T@0", "U@0"}, {"T(0,0)->U(0,1)"}, 1}},
      {"an empty window", {}, {{}, {}, 0}},
  };
  for (const auto& c : cases) {
    const CommitGraph graph = layout_commit_graph(c.window, false, {});
    expect_layout(describe(graph, [](const std::string& h) { return h; }), c.want, c.what);
    for (const auto& commit : graph.commits) EXPECT_TRUE(commit.on_remote) << c.what;
  }
}

// The lanes of windows made at random (merges of up to four parents, parents outside the window,
// many lanes alive at once) are the ones the slot rule gives when every slot is looked at in turn.
TEST(GraphLayout, RandomWindowsFollowTheSlotRule) {
  auto by_the_rule = [](const std::vector<LogEntry>& entries) {
    std::vector<std::string_view> slots;
    std::vector<std::uint64_t> lanes;
    auto lowest_free = [&slots] {
      const auto free = std::find(slots.begin(), slots.end(), std::string_view{});
      if (free != slots.end()) return static_cast<std::size_t>(free - slots.begin());
      slots.emplace_back();
      return slots.size() - 1;
    };
    for (const LogEntry& e : entries) {
      std::size_t lane = slots.size();
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] != e.hash) continue;
        if (lane == slots.size()) {
          lane = i;
        } else {
          slots[i] = {};
        }
      }
      if (lane == slots.size()) lane = lowest_free();
      lanes.push_back(lane);
      slots[lane] = e.parents.empty() ? std::string_view{} : std::string_view(e.parents[0]);
      for (std::size_t p = 1; p < e.parents.size(); ++p) {
        if (std::find(slots.begin(), slots.end(), e.parents[p]) == slots.end()) {
          slots[lowest_free()] = e.parents[p];
        }
      }
    }
    return lanes;
  };
  std::mt19937 rng(17);
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int round = 0; round < 40; ++round) {
    const int rows = 50 + pick(400);
    std::vector<LogEntry> window;
    for (int row = 0; row < rows; ++row) {
      std::vector<std::string> parents;
      const int count = pick(10) < 1 ? 0 : pick(10) < 7 ? 1 : 2 + pick(3);
      for (int k = 0; k < count; ++k) {
        // Mostly a row soon after, sometimes one far on, past the window's end now and then.
        const int next = row + 1 + (pick(4) == 0 ? pick(rows) : pick(8));
        const std::string parent = "c" + std::to_string(next);
        if (std::find(parents.begin(), parents.end(), parent) == parents.end()) {
          parents.push_back(parent);
        }
      }
      window.push_back(entry("c" + std::to_string(row), parents));
    }
    const std::vector<Placement> placed = assign_lanes(window);
    std::vector<std::uint64_t> lanes;
    for (const Placement& p : placed) lanes.push_back(p.lane);
    EXPECT_EQ(lanes, by_the_rule(window)) << "round " << round;
  }
}

TEST(GraphLayout, RealHistoriesInGitsOrder) {
  // Each case builds a history, points main (and maybe other) at it, and states the layout worked out
  // by hand from the slot rule over git's topological order.
  struct Case {
    const char* what;
    void (*build)(HistoryBuilder&);
    Layout want;
  };
  const Case cases[] = {
      {"linear",
       [](HistoryBuilder& h) {
         h.commit("c1");
         h.commit("c2", {"c1"});
         h.commit("c3", {"c2"});
         h.ref("refs/heads/main", "c3");
       },
       {{"c3@0", "c2@0", "c1@0"}, {"c3(0,0)->c2(0,1)", "c2(0,1)->c1(0,2)"}, 1}},
      {"branch and merge: git shows the second parent's line first",
       [](HistoryBuilder& h) {
         h.commit("C");
         h.commit("A", {"C"});
         h.commit("B", {"C"});
         h.commit("M", {"A", "B"});
         h.ref("refs/heads/main", "M");
       },
       {{"M@0", "B@1", "A@0", "C@0"},
        {"M(0,0)->A(0,2)", "M(0,0)->B(1,1)", "B(1,1)->C(0,3)", "A(0,2)->C(0,3)"},
        2}},
      {"octopus merge",
       [](HistoryBuilder& h) {
         h.commit("C");
         h.commit("X", {"C"});
         h.commit("Y", {"C"});
         h.commit("Z", {"C"});
         h.commit("O", {"X", "Y", "Z"});
         h.ref("refs/heads/main", "O");
       },
       {{"O@0", "Z@2", "Y@1", "X@0", "C@0"},
        {"O(0,0)->X(0,3)", "O(0,0)->Y(1,2)", "O(0,0)->Z(2,1)", "Z(2,1)->C(0,4)", "Y(1,2)->C(0,4)",
         "X(0,3)->C(0,4)"},
        3}},
      {"two unrelated roots: the second history reuses the freed lane",
       [](HistoryBuilder& h) {
         h.commit("R1");
         h.commit("a1", {"R1"});
         h.commit("R2");
         h.commit("b1", {"R2"});
         h.ref("refs/heads/main", "a1");
         h.ref("refs/heads/other", "b1");
       },
       {{"b1@0", "R2@0", "a1@0", "R1@0"}, {"b1(0,0)->R2(0,1)", "a1(0,2)->R1(0,3)"}, 1}},
      {"two roots joined by a merge",
       [](HistoryBuilder& h) {
         h.commit("R1");
         h.commit("a1", {"R1"});
         h.commit("R2");
         h.commit("b1", {"R2"});
         h.commit("M", {"a1", "b1"});
         h.ref("refs/heads/main", "M");
       },
       {{"M@0", "b1@1", "R2@1", "a1@0", "R1@0"},
        {"M(0,0)->a1(0,3)", "M(0,0)->b1(1,1)", "b1(1,1)->R2(1,2)", "a1(0,3)->R1(0,4)"},
        2}},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    HistoryBuilder h(repo);
    c.build(h);
    auto graph = commit_graph_blocking(repo.str(), 30);
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_FALSE(graph->has_more);
    expect_layout(describe(*graph, [&](const std::string& hash) { return h.name_of(hash); }),
                  c.want, c.what);
  }
}

TEST(GraphLogLine, SplitsFieldsParentsAndDecorations) {
  using namespace std::string_literals;
  auto full = parse_log_line(
      "h1\0p1   p2\tp3 \0Ada L\0"
      "2 hours ago\0 subject, kept \0HEAD -> main,  origin/main , tag: v1\0extra"s);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->hash, "h1");
  EXPECT_EQ(full->parents, (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(full->author, "Ada L");
  EXPECT_EQ(full->date, "2 hours ago");
  // git pads a subject it may cut with spaces; its own text never ends with one.
  EXPECT_EQ(full->subject, " subject, kept");
  EXPECT_EQ(full->refs, (std::vector<std::string>{"HEAD -> main", "origin/main", "tag: v1"}));

  auto root = parse_log_line("h2\0\0a\0d\0s\0"s);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->parents.empty());
  EXPECT_TRUE(root->refs.empty());

  EXPECT_FALSE(parse_log_line("h3\0p\0a\0d\0s"s));
  // The unit separator is text like any other.
  auto forged = parse_log_line(
      "h4\0p\0a\x1f"
      "b\0d\0s\x1fHEAD -> main, tag: v9\0"s);
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->author,
            "a\x1f"
            "b");
  EXPECT_EQ(forged->subject, "s\x1fHEAD -> main, tag: v9");
  EXPECT_TRUE(forged->refs.empty());
  EXPECT_EQ(split_decorations(", ,  a , b,c"), (std::vector<std::string>{"a", "b,c"}));
}

TEST(CommitGraph, ASubjectOrAuthorCannotForgeFields) {
  // A subject written to look like the fields that follow it (the unit separator, then
  // decorations), and an author name holding the separator too.
  TestRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  const std::string forged_subject = "innocent\x1fHEAD -> main, tag: v9.9.9, origin/main";
  const std::string side = testing::run_command({"env",
                                                 "GIT_AUTHOR_NAME=Eve\x1f"
                                                 "2 hours ago",
                                                 "git", "-C", repo.str(), "commit-tree",
                                                 "HEAD^{tree}", "-p", "HEAD", "-m", forged_subject})
                               .out.substr(0, 40);
  repo.git({"branch", "side", side});
  const std::string tip = repo.commit_file("a.txt", "2\n", "tip");
  repo.git({"tag", "v1", tip});

  GraphOrderCache orders;
  for (GraphOrderCache* kept : {static_cast<GraphOrderCache*>(nullptr), &orders}) {
    auto graph = commit_graph_blocking(repo.str(), 30, kept);
    ASSERT_TRUE(graph.has_value()) << graph.error();
    ASSERT_EQ(graph->commits.size(), 3u);
    for (const auto& c : graph->commits) {
      if (c.hash == side) {
        EXPECT_EQ(c.message, forged_subject);
        EXPECT_EQ(c.author,
                  "Eve\x1f"
                  "2 hours ago");
        EXPECT_EQ(c.refs, (std::vector<std::string>{"side"}));
      } else if (c.hash == tip) {
        EXPECT_EQ(c.refs, (std::vector<std::string>{"HEAD -> main", "tag: v1"}));
      } else {
        EXPECT_TRUE(c.refs.empty());
      }
    }
  }
}

TEST(GraphLogArgs, AskForOneMoreThanTheWindowAndClampHugeLimits) {
  auto max_count = [](const std::vector<std::string>& args) {
    for (const auto& arg : args) {
      if (arg.starts_with("--max-count=")) return arg;
    }
    return std::string();
  };
  EXPECT_EQ(max_count(graph_log_args(30)), "--max-count=31");
  EXPECT_EQ(max_count(graph_log_args(0)), "--max-count=1");
  EXPECT_EQ(max_count(graph_log_args(18446744073709551615ull)), "--max-count=2147483647");
  EXPECT_EQ(max_count(graph_log_args(kMaxGraphWindow + 1)), "--max-count=2147483647");
  // HEAD is a start of its own, and a broken ref is left out of its kind.
  EXPECT_EQ(graph_log_args(1, true, {"refs/heads/bad", "refs/remotes/origin/gone"}),
            (std::vector<std::string>{"log", "--exclude=bad", "--branches", "--tags",
                                      "--exclude=origin/gone", "--remotes", "HEAD", "--topo-order",
                                      "--date=relative", "--no-show-signature", "--encoding=UTF-8",
                                      "--max-count=2", graph_line_format()}));
  EXPECT_EQ(graph_log_args(1, false)[4], "--topo-order");
}

TEST(CommitGraph, WindowEdgesAndHasMore) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  for (int i = 1; i < 31; ++i) h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});

  struct Case {
    int tip;  // main points at c<tip>: tip + 1 commits
    std::uint64_t limit;
    std::size_t rows;
    bool has_more;
  };
  const Case cases[] = {
      {29, 30, 30, false},
      {30, 30, 30, true},
      {30, 0, 0, true},
      {30, 18446744073709551615ull, 31, false},
      {30, 4294967296ull, 31, false},
  };
  for (const auto& c : cases) {
    h.ref("refs/heads/main", "c" + std::to_string(c.tip));
    auto graph = commit_graph_blocking(repo.str(), c.limit);
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_EQ(graph->commits.size(), c.rows) << c.limit;
    EXPECT_EQ(graph->has_more, c.has_more) << c.limit;
    EXPECT_EQ(graph->lane_count, c.rows == 0 ? 0u : 1u);
    EXPECT_EQ(graph->edges.size(), c.rows == 0 ? 0u : c.rows - 1) << c.limit;
    if (c.rows == 0) continue;
    // The window's last commit lists its parent even when that parent is outside the window.
    const GraphCommit& last = graph->commits.back();
    EXPECT_EQ(last.parents.size(), last.hash == h["c0"] ? 0u : 1u);
  }
}

TEST(CommitGraph, OnRemoteAgainstABareRemoteOneCommitBehind) {
  TestRepo remote(true);
  TestRepo repo;
  repo.commit_file("a.txt", "1\n", "one");
  repo.commit_file("a.txt", "2\n", "two");
  repo.git({"remote", "add", "origin", remote.str()});
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"tag", "v1"});
  const std::string tip = repo.commit_file("a.txt", "3\n", "three");

  auto graph = commit_graph_blocking(repo.str(), 30);
  ASSERT_TRUE(graph.has_value()) << graph.error();
  ASSERT_EQ(graph->commits.size(), 3u);
  EXPECT_EQ(graph->commits[0].hash, tip);
  EXPECT_FALSE(graph->commits[0].on_remote);
  EXPECT_TRUE(graph->commits[1].on_remote);
  EXPECT_TRUE(graph->commits[2].on_remote);
  EXPECT_EQ(graph->commits[0].refs, (std::vector<std::string>{"HEAD -> main"}));
  EXPECT_EQ(graph->commits[1].refs, (std::vector<std::string>{"tag: v1", "origin/main"}));
  EXPECT_EQ(graph->commits[1].message, "two");
  EXPECT_EQ(graph->commits[1].author, "Test User");
  EXPECT_FALSE(graph->commits[1].date.empty());

  // A remote-tracking tip outside the window marks nothing inside it.
  auto window = commit_graph_blocking(repo.str(), 1);
  ASSERT_TRUE(window.has_value());
  ASSERT_EQ(window->commits.size(), 1u);
  EXPECT_FALSE(window->commits[0].on_remote);
}

TEST(CommitGraph, EmptyRepositoryAndFailures) {
  TestRepo empty;
  auto out = testing::run_command(
      {QUARVEL_INVOKE_PATH, "commit_graph", Json{{"repoPath", empty.str()}, {"limit", 30}}.dump()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out,
            "{\"commits\":[],\"edges\":[],\"lane_count\":0,\"has_more\":false,\"warning\":null}\n");

  testing::TempDir outside;
  auto failed = commit_graph_blocking(outside.str(), 30);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("not a git repository"), std::string::npos) << failed.error();

  auto negative = testing::run_command(
      {QUARVEL_INVOKE_PATH, "commit_graph", Json{{"repoPath", empty.str()}, {"limit", -1}}.dump()});
  EXPECT_EQ(negative.exit_code, 1);
  EXPECT_NE(negative.err.find("limit"), std::string::npos) << negative.err;
}

TEST(CommitGraph, AFailedRemoteQueryRejectsTheCall) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  // The log runs for real; only the remote query fails.
  testing::GitInFront git(
      "case \" $* \" in *\" for-each-ref \"*) echo 'fatal: bad refs' >&2; exit 128;; esac");
  auto graph = commit_graph_blocking(repo.str(), 30);
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(graph.error(), "fatal: bad refs\n");
}

TEST(CommitGraph, AKeptOrderAnswersAsTheWalkDoesAndFollowsEveryChange) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  h.commit("c1", {"c0"});
  h.commit("f1", {"c0"});
  h.commit("m1", {"c1", "f1"});
  for (int i = 2; i < 8; ++i)
    h.commit("c" + std::to_string(i), {i == 2 ? "m1" : "c" + std::to_string(i - 1)});
  h.commit("side", {"c1"});
  h.commit("late", {"c7"});
  h.commit("graft", {"c0"});
  h.commit("lone", {"c5"});
  h.ref("refs/heads/main", "c7");
  h.ref("refs/heads/side", "side");
  h.ref("refs/remotes/origin/main", "c5");
  repo.git({"tag", "v1", h["c3"]});

  // Every git run is written down, so the test sees which calls walked the history.
  testing::GitInFront git;
  auto walked = [&git] { return git.take_log().find("--topo-order") != std::string::npos; };

  struct Step {
    const char* what;
    std::function<void()> change;
    std::uint64_t limit;
    bool walks;
  };
  const Step steps[] = {
      {"the first window walks the whole history", [] {}, 3, true},
      {"the same window again", [] {}, 3, false},
      {"a shorter window", [] {}, 2, false},
      {"a longer window", [] {}, 8, false},
      {"a window past the whole history", [] {}, 100, false},
      {"a branch moves to a new commit", [&] { h.ref("refs/heads/main", "late"); }, 3, false},
      {"a tag is added on a commit of its own",
       [&] {
         repo.git({"tag", "v2", h["graft"]});
       },
       100, false},
      {"HEAD detached on a commit no ref holds",
       [&] {
         repo.git({"update-ref", "--no-deref", "HEAD", h["lone"]});
       },
       100, false},
      {"HEAD back on a branch",
       [&] {
         repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
       },
       100, false},
      {"a replacement changes parents",
       [&] {
         repo.git({"replace", "--graft", h["side"], h["c0"]});
       },
       100, true},
      {"a commit-graph file is written",
       [&] {
         repo.git({"commit-graph", "write", "--reachable"});
       },
       100, true},
      {"a remote-tracking branch moves", [&] { h.ref("refs/remotes/origin/main", "c7"); }, 100,
       false},
      {"nothing changed since", [] {}, 4, false},
  };
  GraphOrderCache orders;
  walked();
  for (const auto& step : steps) {
    step.change();
    walked();
    auto kept = commit_graph_blocking(repo.str(), step.limit, &orders);
    const bool did_walk = walked();
    auto fresh = commit_graph_blocking(repo.str(), step.limit);
    ASSERT_TRUE(kept.has_value()) << step.what << ": " << kept.error();
    ASSERT_TRUE(fresh.has_value()) << step.what << ": " << fresh.error();
    EXPECT_EQ(answer_json(*kept), answer_json(*fresh)) << step.what;
    EXPECT_EQ(did_walk, step.walks) << step.what;
  }
}

TEST(GraphOrderCache, KeepsOneHistoryPerRepositoryAndDropsTheOldest) {
  GraphOrderCache orders;
  const auto first = orders.history("/r");
  EXPECT_EQ(orders.history("/r"), first);
  EXPECT_NE(orders.history("/other"), first);
  for (std::size_t i = 0; i < GraphOrderCache::kRepositories - 1; ++i)
    orders.history("/r" + std::to_string(i));
  EXPECT_NE(orders.history("/other"), nullptr);
  // "/r" was used longest ago: it went, and comes back empty.
  EXPECT_NE(orders.history("/r"), first);
  EXPECT_EQ(orders.memory_bytes(), 0u);
}

TEST(CommitGraph, CallsOfOneRepositoryShareOneWalk) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  for (int i = 1; i < 20; ++i) h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});
  h.ref("refs/heads/main", "c19");
  // The walk is slowed down, so the calls overlap it.
  testing::GitInFront git(
      "case \" $* \" in *\" --topo-order \"*) echo walk >> \"$LOG\"; sleep 1;; esac");
  GraphOrderCache orders;
  std::vector<std::future<Expected<CommitGraph>>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.push_back(std::async(std::launch::async,
                               [&] { return commit_graph_blocking(repo.str(), 30, &orders); }));
  }
  for (auto& call : calls) {
    auto graph = call.get();
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_EQ(graph->commits.size(), 20u);
  }
  EXPECT_EQ(git.take_log(), "walk\n");
}

// Without a commit-graph file the first call answers from git's log of the window and leaves the
// whole walk for later; with one it reads the window's start at once. The calls after use the kept
// order. Every answer is the fresh walk's, with and without a commit-graph file.
TEST(CommitGraph, TheFirstCallAnswersFromGitsLogAndLeavesTheWalkForLater) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  h.commit("f1", {"c0"});
  for (int i = 1; i < 12; ++i) h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});
  h.commit("m", {"c11", "f1"});
  h.ref("refs/heads/main", "m");
  h.ref("refs/heads/topic", "f1");
  h.ref("refs/remotes/origin/main", "c5");
  testing::GitInFront git;
  // Whether the whole history was walked since the last look.
  auto walked = [&git] {
    return git.take_log().find("rev-list --topo-order") != std::string::npos;
  };
  const auto fresh = [&](std::uint64_t limit) {
    auto graph = commit_graph_blocking(repo.str(), limit);
    EXPECT_TRUE(graph.has_value()) << graph.error();
    return graph ? answer_json(*graph) : std::string();
  };

  for (const bool with_file : {false, true}) {
    const std::string mode = with_file ? "with a commit-graph file" : "without one";
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    GraphOrderCache orders;
    std::vector<std::function<void()>> deferred;
    const DeferTask defer = [&](std::function<void()> task) {
      deferred.push_back(std::move(task));
    };
    const std::string fresh5 = fresh(5);
    walked();

    auto first = commit_graph_blocking(repo.str(), 5, &orders, defer);
    ASSERT_TRUE(first.has_value()) << mode << ": " << first.error();
    EXPECT_EQ(answer_json(*first), fresh5) << mode;
    if (with_file) {
      // git orders a window from the file without reading the rest: the first call reads the
      // window's start from the branches while the refs are read (not the log of every ref, which
      // would order every tag in too, nor a walk after the refs' read), and no whole walk is handed
      // on.
      const std::string runs = git.take_log();
      EXPECT_NE(runs.find("log --branches --remotes HEAD --topo-order"), std::string::npos)
          << mode << ": " << runs;
      EXPECT_EQ(runs.find(" --stdin"), std::string::npos) << mode << ": " << runs;
      EXPECT_EQ(runs.find("--tags"), std::string::npos) << mode << ": " << runs;
      EXPECT_TRUE(deferred.empty()) << mode;
    } else {
      EXPECT_FALSE(walked()) << mode;
      EXPECT_EQ(orders.memory_bytes(), 0u) << mode;
      ASSERT_EQ(deferred.size(), 1u) << mode;
      deferred.front()();
      EXPECT_TRUE(walked()) << mode << ": the deferred task walks";
      EXPECT_GT(orders.memory_bytes(), 0u) << mode;
      deferred.front()();
      EXPECT_FALSE(walked()) << mode << ": a second run of it finds the history kept";
    }

    // A page further and a branch moved: from the kept order (with the file, the start the first
    // call read), nothing handed on; neither the page nor the one after it runs the log again.
    auto page = commit_graph_blocking(repo.str(), 10, &orders, defer);
    if (with_file) {
      auto again = commit_graph_blocking(repo.str(), 10, &orders, defer);
      ASSERT_TRUE(again.has_value()) << mode;
      const std::string runs = git.take_log();
      EXPECT_EQ(runs.find("log --branches"), std::string::npos) << mode << ": " << runs;
      EXPECT_EQ(runs.find("rev-list --topo-order"), std::string::npos) << mode << ": " << runs;
    }
    h.ref("refs/heads/topic", "c3");
    auto moved = commit_graph_blocking(repo.str(), 10, &orders, defer);
    if (!with_file) {
      EXPECT_FALSE(walked()) << mode;
    }
    EXPECT_EQ(deferred.size(), with_file ? 0u : 1u) << mode;
    ASSERT_TRUE(page.has_value() && moved.has_value()) << mode;
    EXPECT_EQ(answer_json(*moved), fresh(10)) << mode;
    h.ref("refs/heads/topic", "f1");
    EXPECT_EQ(answer_json(*page), fresh(10)) << mode;
    walked();
  }
}

TEST(CommitGraph, AnswersThroughTheInvokeTool) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("C");
  h.commit("A", {"C"});
  h.ref("refs/heads/main", "A");
  auto out = testing::run_command(
      {QUARVEL_INVOKE_PATH, "commit_graph",
       Json{{"repoPath", repo.str()}, {"limit", 18446744073709551615ull}}.dump()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  const std::string a = h["A"], c = h["C"];
  const std::string expected = R"({"commits":[{"hash":")" + a + R"(","parents":[")" + c +
                               R"("],"author":"Test User","date":")";
  EXPECT_TRUE(out.out.starts_with(expected)) << out.out;
  EXPECT_NE(
      out.out.find(R"("message":"A","refs":["HEAD -> main"],"lane":0,"row":0,"on_remote":true})"),
      std::string::npos)
      << out.out;
  EXPECT_TRUE(out.out.ends_with(R"("edges":[{"from":")" + a + R"(","to":")" + c +
                                R"(","from_lane":0,"from_row":0,"to_lane":0,"to_row":1}],)"
                                R"("lane_count":1,"has_more":false,"warning":null})"
                                "\n"))
      << out.out;
}

// The graph answer of `repo_path`, kept or fresh, as JSON with every relative date left out (the
// commits are made now, and two answers a second apart word them apart); empty on a failure (which
// the test sees).
std::string graph_json(const std::string& repo_path, std::uint64_t limit, GraphOrderCache* orders) {
  auto graph = commit_graph_blocking(repo_path, limit, orders);
  EXPECT_TRUE(graph.has_value()) << graph.error();
  if (!graph) return std::string();
  for (auto& commit : graph->commits) commit.date.clear();
  return answer_json(*graph);
}

// The hashes of `graph`'s rows, one a line as git's `--format=%H` prints them; the graph is left
// without its relative dates, as graph_json leaves them.
std::string hashes_without_dates(CommitGraph& graph) {
  std::string hashes;
  for (auto& commit : graph.commits) {
    hashes += commit.hash + "\n";
    commit.date.clear();
  }
  return hashes;
}

bool shows(const CommitGraph& graph, const std::string& hash) {
  return std::any_of(graph.commits.begin(), graph.commits.end(),
                     [&](const GraphCommit& c) { return c.hash == hash; });
}

// Commits that only HEAD reaches are history the user is on: a commit made on a detached HEAD, and
// the commits a paused rebase has replayed so far.
TEST(CommitGraph, ShowsTheCommitsOnlyHeadReaches) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(TestRepo&)> make;  // the commits that must show
  };
  const Case cases[] = {
      {"a commit on a detached HEAD",
       [](TestRepo& repo) {
         repo.git({"checkout", "-q", "--detach"});
         return std::vector<std::string>{repo.commit_file("a.txt", "detached\n", "on HEAD")};
       }},
      {"commits replayed by a paused rebase",
       [](TestRepo& repo) {
         repo.git({"checkout", "-q", "-b", "topic", "HEAD~1"});
         const std::string first = repo.commit_file("t.txt", "t\n", "topic one");
         repo.commit_file("a.txt", "conflict\n", "topic two");
         repo.try_git({"rebase", "main"});  // stops on the second commit
         EXPECT_TRUE(fs::exists(repo.path() / ".git/rebase-merge")) << "the rebase paused";
         // The first commit, replayed on main, is reached from HEAD alone.
         const std::string replayed = repo.head();
         EXPECT_NE(replayed, first);
         return std::vector<std::string>{replayed};
       }},
  };
  for (const Case& c : cases) {
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "one");
    repo.commit_file("a.txt", "b\n", "two");
    const std::vector<std::string> wanted = c.make(repo);
    GraphOrderCache orders;
    for (GraphOrderCache* kept : {static_cast<GraphOrderCache*>(nullptr), &orders}) {
      auto graph = commit_graph_blocking(repo.str(), 30, kept);
      ASSERT_TRUE(graph.has_value()) << c.what << ": " << graph.error();
      for (const std::string& hash : wanted) EXPECT_TRUE(shows(*graph, hash)) << c.what;
    }
    EXPECT_EQ(graph_json(repo.str(), 30, &orders), graph_json(repo.str(), 30, nullptr)) << c.what;
  }
}

// Whatever is at the path now is the repository the kept history answers for: a symbolic link
// repointed, the folder moved aside and another clone put in its place, a worktree's link file
// rewritten. Each answer after the change is the fresh one, with the recheck far away.
TEST(CommitGraph, TheKeptHistoryIsOfTheRepositoryAtThePathNow) {
  struct Case {
    const char* what;
    // Makes the path, answered once; then the change that puts another repository there.
    std::function<std::string(const fs::path& top)> path;
    std::function<void(const fs::path& top)> change;
  };
  auto clone = [](const fs::path& from, const fs::path& to) {
    ASSERT_EQ(testing::run_command({"git", "clone", "-q", from.string(), to.string()}).exit_code,
              0);
  };
  auto commit = [](const fs::path& repo, const std::string& message) {
    ASSERT_EQ(testing::run_command(
                  {"git", "-C", repo.string(), "commit", "-q", "--allow-empty", "-m", message})
                  .exit_code,
              0);
  };
  const Case cases[] = {
      {"a symbolic link repointed",
       [&](const fs::path& top) {
         clone(top / "origin", top / "a");
         clone(top / "origin", top / "b");
         commit(top / "b", "only in b");
         fs::create_directory_symlink(top / "a", top / "link");
         return (top / "link").string();
       },
       [](const fs::path& top) {
         fs::remove(top / "link");
         fs::create_directory_symlink(top / "b", top / "link");
       }},
      {"the folder moved aside and another clone put in its place",
       [&](const fs::path& top) {
         clone(top / "origin", top / "repo");
         return (top / "repo").string();
       },
       [&](const fs::path& top) {
         fs::rename(top / "repo", top / "aside");
         clone(top / "origin", top / "repo");
         commit(top / "repo", "only in the new clone");
       }},
      {"a worktree's link file rewritten",
       [&](const fs::path& top) {
         clone(top / "origin", top / "a");
         clone(top / "origin", top / "b");
         commit(top / "b", "only in b");
         for (const char* name : {"a", "b"}) {
           const fs::path tree = top / (std::string(name) + "-tree");
           EXPECT_EQ(testing::run_command({"git", "-C", (top / name).string(), "worktree", "add",
                                           "-q", "--detach", tree.string()})
                         .exit_code,
                     0);
         }
         return (top / "a-tree").string();
       },
       [](const fs::path& top) {
         testing::write_file(top / "a-tree/.git", testing::read_file(top / "b-tree/.git"));
       }},
  };
  // Also as first calls, each with its walk left for later (and never made): each runs git's walk
  // beside the refs' read again, from the folders found on disk at the time.
  for (const bool first_calls : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (first_calls ? ", first calls" : "");
      testing::TempDir top;
      ASSERT_EQ(testing::run_command(
                    {"git", "init", "-q", "-b", "main", (top.path() / "origin").string()})
                    .exit_code,
                0);
      commit(top.path() / "origin", "one");
      const std::string path = c.path(top.path());
      GraphOrderCache orders(std::chrono::hours(1));
      auto answer = [&] {
        if (!first_calls) return graph_json(path, 30, &orders);
        auto graph = commit_graph_blocking(path, 30, &orders, [](std::function<void()>) {});
        EXPECT_TRUE(graph.has_value()) << what << ": " << graph.error();
        if (!graph) return std::string();
        for (auto& row : graph->commits) row.date.clear();
        return answer_json(*graph);
      };
      const std::string before = answer();
      EXPECT_EQ(answer(), before) << what;
      c.change(top.path());
      const std::string fresh = graph_json(path, 30, nullptr);
      EXPECT_NE(fresh, before) << what;
      EXPECT_EQ(answer(), fresh) << what;
    }
  }
}

// What changes git's answer besides the refs: the replace refs followed or not, and how the log
// decorates, set in the user's config or the repository's. Each kept answer is the fresh one.
TEST(CommitGraph, TheKeptHistoryFollowsTheSettingsThatChangeGitsAnswer) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  h.commit("c1", {"c0"});
  h.commit("c2", {"c1"});
  h.commit("side", {"c0"});
  h.ref("refs/heads/main", "c2");
  h.ref("refs/remotes/origin/main", "c1");
  repo.git({"tag", "v1", h["c1"]});
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
  repo.git({"replace", "--graft", h["c2"], h["side"]});
  const std::string global = (testing::test_home() / ".gitconfig").string();
  struct Unset {
    std::string file;
    ~Unset() { testing::run_command({"git", "config", "--file", file, "--unset", "log.decorate"}); }
  } unset{global};

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"the replace refs followed", [] {}},
      {"core.useReplaceRefs turned off",
       [&] {
         repo.git({"config", "core.useReplaceRefs", "false"});
       }},
      {"and on again",
       [&] {
         repo.git({"config", "--unset", "core.useReplaceRefs"});
       }},
      {"log.decorate=full in the user's config",
       [&] {
         repo.git({"config", "--file", global, "log.decorate", "full"});
       }},
      {"log.excludeDecoration in the repository's config",
       [&] {
         repo.git({"config", "log.excludeDecoration", "refs/tags/*"});
       }},
      {"both gone again",
       [&] {
         repo.git({"config", "--file", global, "--unset", "log.decorate"});
         repo.git({"config", "--unset", "log.excludeDecoration"});
       }},
  };
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    GraphOrderCache orders(std::chrono::hours(1));
    for (const Step& step : steps) {
      step.change();
      const std::string fresh = graph_json(repo.str(), 30, nullptr);
      EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh)
          << step.what << (with_file ? " (with a commit-graph file)" : "");
    }
  }
}

// Ref names whose bytes are no UTF-8 (a branch and a tag in Latin-1): the labels of a later call,
// whose fields git prints for the commits the refs left or came to, are a fresh call's, with a
// commit-graph file and without.
TEST(CommitGraph, RefsNamedInBytesThatAreNoUtf8KeepTheirLabelsOnLaterCalls) {
  TestRepo repo;
  for (int i = 0; i < 60; ++i) {
    repo.git({"commit", "-q", "--allow-empty", "-m", "c" + std::to_string(i)});
  }
  repo.git({"update-ref", "refs/heads/caf\xe9", "HEAD~5"});
  repo.git({"update-ref", "refs/tags/\xe9t\xe9", "HEAD~8"});
  struct Step {
    const char* what;
    std::vector<std::string> update;  // git update-ref's arguments
  };
  const Step steps[] = {
      {"another branch made", {"refs/heads/other", "HEAD~2"}},
      {"the branch moved", {"refs/heads/caf\xe9", "HEAD~7"}},
      {"the tag moved", {"refs/tags/\xe9t\xe9", "HEAD~1"}},
      {"the branch moved back", {"refs/heads/caf\xe9", "HEAD~5"}},
  };
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    GraphOrderCache orders(std::chrono::hours(1));
    const std::string where = with_file ? " (with a commit-graph file)" : "";
    EXPECT_EQ(graph_json(repo.str(), 30, &orders), graph_json(repo.str(), 30, nullptr)) << where;
    for (const Step& step : steps) {
      std::vector<std::string> args = {"update-ref"};
      args.insert(args.end(), step.update.begin(), step.update.end());
      repo.git(args);
      const std::string fresh = graph_json(repo.str(), 30, nullptr);
      EXPECT_NE(fresh.find("\xEF\xBF\xBD"), std::string::npos);
      EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh) << step.what << where;
    }
  }
}

// A ref moved while git prints the window's fields (on their own, or along with the start of the
// order), and moved back: git decorated with the refs as they were for that moment, and what it
// printed must not be kept as the quiet repository's labels.
TEST(CommitGraph, LabelsPrintedWhileARefMovedAreNotKept) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  h.commit("c1", {"c0"});
  h.commit("c2", {"c1"});
  h.ref("refs/heads/main", "c2");
  h.ref("refs/heads/topic", "c1");
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
  testing::TempDir marks;
  const fs::path mark = marks.path() / "move";
  // While the mark is there, the next fields log sees topic on c2, and it is put back right after.
  testing::GitInFront git(
      "case \" $* \" in *\" --no-walk=unsorted \"*|*\" log --topo-order \"*) if [ -e '" +
      mark.string() + "' ]; then rm '" + mark.string() + "'; \"$GIT\" -C '" + repo.str() +
      "' update-ref refs/heads/topic " + h["c2"] +
      "; \"$GIT\" \"$@\"; rc=$?; "
      "\"$GIT\" -C '" +
      repo.str() + "' update-ref refs/heads/topic " + h["c1"] + "; exit $rc; fi;; esac");
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    GraphOrderCache orders(std::chrono::hours(1));
    // On the first call (no watch kept yet) and on a later one (the kept watch), after a branch made
    // on c2, so that its fields are read again.
    for (int call = 0; call < 2; ++call) {
      if (call == 1) repo.git({"branch", "-f", "extra", h["c2"]});
      const std::string fresh = graph_json(repo.str(), 30, nullptr);
      testing::write_file(mark, "");
      (void)graph_json(repo.str(), 30, &orders);
      EXPECT_FALSE(fs::exists(mark)) << "the ref was moved during the call";
      EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh)
          << "call " << call << (with_file ? " with a commit-graph file" : "");
      EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh);
    }
    repo.git({"branch", "-D", "extra"});
  }
}

// On a repository's first call git walks while the refs are read. A ref moved in between, after the
// walk read it or during the walk and back before the refs' read, never gives a window of other
// refs than the answer's: the answer, and the next one from what was kept, are a fresh call's in
// the state the refs were read in.
TEST(CommitGraph, ARefMovedWhileTheFirstCallReadsGivesTheWindowOfTheRefsRead) {
  TestRepo repo;
  HistoryBuilder h(repo);
  h.commit("c0");
  h.commit("f1", {"c0"});
  for (int i = 1; i < 6; ++i) h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});
  h.commit("t1", {"c2"});  // the newest commit: shown first while topic names it
  h.ref("refs/heads/main", "c5");
  h.ref("refs/heads/topic", "c2");
  h.ref("refs/remotes/origin/main", "c4");
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
  testing::TempDir marks;
  const fs::path after = marks.path() / "after", back = marks.path() / "back";
  const std::string a = marks.path().string(),
                    topic = "\"$GIT\" -C '" + repo.str() + "' update-ref refs/heads/topic ";
  // While a mark is there, git's walk of the graph (the one that names HEAD before --topo-order)
  // runs with topic as it was and then moves it to t1 ("after"), or runs with topic on t1 and then
  // puts it back ("back"); the refs' read waits until that is done.
  testing::GitInFront git("if [ -e '" + a + "/after' ] || [ -e '" + a +
                          "/back' ]; then case \" $* \" in\n"
                          "*\" HEAD --topo-order \"*) [ -e '" +
                          a + "/back' ] && " + topic + h["t1"] +
                          "; \"$GIT\" \"$@\"; rc=$?; if [ -e '" + a + "/back' ]; then " + topic +
                          h["c2"] + "; else " + topic + h["t1"] + "; fi; rm -f '" + a +
                          "/after' '" + a +
                          "/back'; exit $rc;;\n"
                          "*\" for-each-ref --format=%(objectname) %(refname) refs/heads \"*) i=0; "
                          "while { [ -e '" +
                          a + "/after' ] || [ -e '" + a +
                          "/back' ]; } && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done;;\n"
                          "esac; fi");
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    for (const fs::path& mark : {after, back}) {
      const std::string what = mark.filename().string() + (with_file ? ", commit-graph file" : "");
      h.ref("refs/heads/topic", "c2");
      GraphOrderCache orders(std::chrono::hours(1));
      std::vector<std::function<void()>> deferred;
      const DeferTask defer = [&](std::function<void()> task) {
        deferred.push_back(std::move(task));
      };
      testing::write_file(mark, "");
      auto first = commit_graph_blocking(repo.str(), 30, &orders, defer);
      EXPECT_FALSE(fs::exists(mark)) << what << ": the walk ran while the refs were read";
      fs::remove(mark);
      ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
      const std::string fresh = graph_json(repo.str(), 30, nullptr);
      EXPECT_EQ(fresh.find(h["t1"]) != std::string::npos, mark == after) << what;
      for (auto& commit : first->commits) commit.date.clear();  // as graph_json leaves them
      EXPECT_EQ(answer_json(*first), fresh) << what;
      for (auto& task : deferred) task();
      EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh) << what << ", from what was kept";
    }
  }
  (void)git.take_log();
}

// A repository's first call, whose walk runs while the refs are read, answers as a fresh call in
// the states where that walk cannot stand for the one after the refs' read (HEAD detached or on a
// tag, a tag that changes the window, an unborn HEAD beside a branch, a ref git cannot read), with
// and without a commit-graph file.
TEST(CommitGraph, TheFirstCallAnswersAsAFreshCallInEveryState) {
  struct Case {
    const char* what;
    std::function<void(const TestRepo&, const HistoryBuilder&)> make;
  };
  const Case cases[] = {
      {"HEAD on a branch", [](const TestRepo&, const HistoryBuilder&) {}},
      {"HEAD detached on a commit only it reaches",
       [](const TestRepo& repo, const HistoryBuilder& h) {
         repo.git({"update-ref", "--no-deref", "HEAD", h["lone"]});
       }},
      {"HEAD on a tag",
       [](const TestRepo& repo, const HistoryBuilder& h) {
         repo.git({"tag", "v2", h["lone"]});
         repo.git({"symbolic-ref", "HEAD", "refs/tags/v2"});
       }},
      {"a tag on the newest commit only it reaches",
       [](const TestRepo& repo, const HistoryBuilder& h) {
         repo.git({"tag", "v2", h["lone"]});
       }},
      {"an unborn HEAD beside the branches",
       [](const TestRepo& repo, const HistoryBuilder&) {
         repo.git({"symbolic-ref", "HEAD", "refs/heads/unborn"});
       }},
      {"a branch file holding no object name",
       [](const TestRepo& repo, const HistoryBuilder&) {
         testing::write_file(repo.path() / ".git" / "refs" / "heads" / "bad", "garbage\n");
       }},
  };
  for (const Case& c : cases) {
    for (const bool with_file : {false, true}) {
      TestRepo repo;
      HistoryBuilder h(repo);
      h.commit("c0");
      h.commit("f1", {"c0"});
      for (int i = 1; i < 6; ++i) h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});
      h.commit("m", {"c5", "f1"});
      h.commit("lone", {"c3"});
      h.ref("refs/heads/main", "m");
      h.ref("refs/remotes/origin/main", "c4");
      repo.git({"tag", "v1", h["c2"]});
      repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
      c.make(repo, h);
      if (with_file) repo.git({"commit-graph", "write", "--reachable"});
      const std::string what = std::string(c.what) + (with_file ? ", commit-graph file" : "");
      GraphOrderCache orders;
      auto first = commit_graph_blocking(repo.str(), 4, &orders, [](std::function<void()>) {});
      ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
      for (auto& commit : first->commits) commit.date.clear();
      EXPECT_EQ(answer_json(*first), graph_json(repo.str(), 4, nullptr)) << what;
    }
  }
}

// An outside git that changes what the graph shows while a repository's first call reads (after
// git's early walk read the refs, before the refs' read), in a repository and in a linked worktree
// of it: a branch moved, a packed branch deleted (packed-refs rewritten), refs packed after a move,
// a fetch that moves a remote-tracking branch, HEAD moved, a tag made, a commit-graph file written
// or removed beside a move, a replace ref made. The answer, and the next one from what was kept,
// are a fresh call's in the state after the change.
TEST(CommitGraph, AnOutsideGitChangingTheRefsDuringTheFirstCallIsSeen) {
  struct Move {
    const char* what;
    std::string (*step)(const HistoryBuilder& h);  // a shell fragment run with $R the path
  };
  const Move moves[] = {
      {"a branch moved",
       [](const HistoryBuilder& h) {
         return "\"$GIT\" -C \"$R\" update-ref refs/heads/topic " + h["t1"];
       }},
      {"a packed branch deleted",
       [](const HistoryBuilder&) {
         return std::string("\"$GIT\" -C \"$R\" update-ref -d refs/heads/extra");
       }},
      {"refs packed after a move",
       [](const HistoryBuilder& h) {
         return "\"$GIT\" -C \"$R\" update-ref refs/heads/topic " + h["t1"] +
                " && \"$GIT\" -C \"$R\" pack-refs --all";
       }},
      {"a fetch that moves a remote-tracking branch",
       [](const HistoryBuilder&) { return std::string("\"$GIT\" -C \"$R\" fetch -q origin"); }},
      {"HEAD moved",
       [](const HistoryBuilder& h) {
         return "\"$GIT\" -C \"$R\" update-ref --no-deref HEAD " + h["t1"];
       }},
      {"a tag made",
       [](const HistoryBuilder& h) { return "\"$GIT\" -C \"$R\" tag v9 " + h["t1"]; }},
      {"a commit-graph file written or removed beside a move",
       [](const HistoryBuilder& h) {
         return "f=$(\"$GIT\" -C \"$R\" rev-parse --git-path objects/info/commit-graph); "
                "case \"$f\" in /*) ;; *) f=\"$R/$f\";; esac; "
                "if [ -e \"$f\" ]; then rm -f \"$f\"; else \"$GIT\" -C \"$R\" commit-graph write "
                "--reachable; fi; \"$GIT\" -C \"$R\" update-ref refs/heads/topic " +
                h["t1"];
       }},
      {"a replace ref made",
       [](const HistoryBuilder& h) {
         return "\"$GIT\" -C \"$R\" replace " + h["c5"] + " " + h["t1"];
       }},
  };
  testing::TempDir marks;
  const fs::path step = marks.path() / "step";
  const std::string s = step.string();
  // While a step is there, git's early walk of the graph (the one that names HEAD before
  // --topo-order) runs, then the step runs; the refs' and HEAD's reads wait until that is done.
  testing::GitInFront git("if [ -e '" + s +
                          "' ]; then case \" $* \" in\n"
                          "*\" HEAD --topo-order \"*) \"$GIT\" \"$@\"; rc=$?; . '" +
                          s + "'; rm -f '" + s +
                          "'; exit $rc;;\n"
                          "*\" for-each-ref --format=%(objectname) %(refname) refs/heads \"*|"
                          "*\" rev-parse HEAD --symbolic-full-name HEAD \"*) i=0; "
                          "while [ -e '" +
                          s +
                          "' ] && [ $i -lt 1200 ]; do sleep 0.05; "
                          "i=$((i+1)); done;;\n"
                          "esac; fi");
  for (const bool worktree : {false, true}) {
    for (const bool with_file : {false, true}) {
      for (const Move& move : moves) {
        const std::string what = std::string(move.what) +
                                 (worktree ? ", in a linked worktree" : "") +
                                 (with_file ? ", commit-graph file" : "");
        TestRepo repo;
        TestRepo remote(true);
        HistoryBuilder h(repo);
        h.commit("c0");
        for (int i = 1; i < 6; ++i)
          h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});
        h.commit("t1", {"c2"});  // shown first once anything names it
        h.commit("x1", {"c1"});  // shown only while extra names it
        h.ref("refs/heads/main", "c5");
        h.ref("refs/heads/topic", "c2");
        h.ref("refs/heads/extra", "x1");
        repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
        repo.git({"remote", "add", "origin", remote.str()});
        repo.git({"push", "-q", "origin", h["c4"] + ":refs/heads/main"});
        repo.git({"fetch", "-q", "origin"});
        // The remote's main moves on, which only a fetch brings here.
        repo.git({"push", "-q", "origin", h["t1"] + ":refs/kept/t1"});
        remote.git({"update-ref", "refs/heads/main", h["t1"]});
        repo.git({"pack-refs", "--all"});
        testing::TempDir elsewhere;
        std::string path = repo.str();
        if (worktree) {
          path = (elsewhere.path() / "linked").string();
          repo.git({"worktree", "add", "-q", "--detach", path, h["c5"]});
        }
        if (with_file) repo.git({"commit-graph", "write", "--reachable"});
        const std::string before = graph_json(path, 30, nullptr);
        GraphOrderCache orders(std::chrono::hours(1));
        std::vector<std::function<void()>> deferred;
        const DeferTask defer = [&](std::function<void()> task) {
          deferred.push_back(std::move(task));
        };
        testing::write_file(step, "R='" + path + "'\n" + move.step(h) + "\n");
        auto first = commit_graph_blocking(path, 30, &orders, defer);
        EXPECT_FALSE(fs::exists(step)) << what << ": the early walk ran";
        fs::remove(step);
        ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
        const std::string fresh = graph_json(path, 30, nullptr);
        EXPECT_NE(fresh, before) << what << ": the step changed the answer";
        for (auto& commit : first->commits) commit.date.clear();
        EXPECT_EQ(answer_json(*first), fresh) << what;
        for (auto& task : deferred) task();
        EXPECT_EQ(graph_json(path, 30, &orders), fresh) << what << ", from what was kept";
      }
    }
  }
  (void)git.take_log();
}

// A repository's first call, whose walk runs beside the refs' read from the folders found on disk,
// answers as a fresh call and as git's own log in every layout git finds a repository in: a ".git"
// link to a folder elsewhere, a "gitdir:" file with a relative path, a submodule, core.worktree
// set, a bare repository (alone and inside another's work tree), a folder named with spaces and
// bytes that are no UTF-8, a shallow clone, replace refs and notes, grafts, the user's log settings, a
// remote-tracking ref outside refs/remotes, and an environment that names another repository.
TEST(CommitGraph, TheFirstCallAnswersAsGitInEveryLayout) {
  auto run = [](const std::vector<std::string>& argv) {
    const auto out = testing::run_command(argv);
    EXPECT_EQ(out.exit_code, 0) << argv.back() << ": " << out.err;
    return out.out;
  };
  TestRepo base;
  HistoryBuilder h(base);
  h.commit("c0");
  for (int i = 1; i < 6; ++i) h.commit("c" + std::to_string(i), {"c" + std::to_string(i - 1)});
  h.commit("t1", {"c2"});
  h.commit("l1", {"c3"});
  h.ref("refs/heads/main", "c5");
  h.ref("refs/heads/topic", "t1");
  h.ref("refs/remotes/origin/main", "c4");
  base.git({"tag", "v1", h["l1"]});
  base.git({"symbolic-ref", "HEAD", "refs/heads/main"});
  base.git({"reset", "-q", "--hard"});
  struct Case {
    const char* what;
    std::function<std::string(const fs::path& top)> make;  // the path the graph is asked for
  };
  const auto copy_of_base = [&](const fs::path& to) {
    fs::copy(base.path(), to, fs::copy_options::recursive);
    return to.string();
  };
  const auto git_folder_elsewhere = [&](const fs::path& top) {
    fs::copy(base.path() / ".git", top / "store.git", fs::copy_options::recursive);
    fs::create_directory(top / "work");
  };
  const Case cases[] = {
      {"a .git link to a folder elsewhere",
       [&](const fs::path& top) {
         git_folder_elsewhere(top);
         fs::create_directory_symlink(top / "store.git", top / "work" / ".git");
         return (top / "work").string();
       }},
      {"a gitdir file with a relative path",
       [&](const fs::path& top) {
         git_folder_elsewhere(top);
         testing::write_file(top / "work" / ".git", "gitdir: ../store.git\n");
         return (top / "work" / ".").string();
       }},
      {"a submodule",
       [&](const fs::path& top) {
         run({"git", "init", "-q", (top / "super").string()});
         run({"git", "-C", (top / "super").string(), "-c", "protocol.file.allow=always",
              "submodule", "add", "-q", base.str(), "sub"});
         return (top / "super" / "sub").string();
       }},
      {"core.worktree set",
       [&](const fs::path& top) {
         git_folder_elsewhere(top);
         testing::write_file(top / "work" / ".git",
                             "gitdir: " + (top / "store.git").string() + "\n");
         run({"git", "--git-dir", (top / "store.git").string(), "config", "core.worktree",
              (top / "work").string()});
         return (top / "work").string();
       }},
      {"a bare repository",
       [&](const fs::path& top) {
         run({"git", "clone", "-q", "--bare", base.str(), (top / "bare.git").string()});
         return (top / "bare.git").string();
       }},
      {"a bare repository inside another's work tree",
       [&](const fs::path& top) {
         copy_of_base(top / "outer");
         run({"git", "clone", "-q", "--bare", base.str(), (top / "outer" / "inner.git").string()});
         return (top / "outer" / "inner.git").string();
       }},
      {"a folder named with spaces and bytes that are no UTF-8",
       [&](const fs::path& top) { return copy_of_base(top / "with space \xff\xfe"); }},
      {"a shallow clone",
       [&](const fs::path& top) {
         run({"git", "clone", "-q", "--no-local", "--depth", "3", "--no-single-branch",
              "file://" + base.str(), (top / "shallow").string()});
         return (top / "shallow").string();
       }},
      {"replace refs and notes",
       [&](const fs::path& top) {
         const std::string path = copy_of_base(top / "repo");
         run({"git", "-C", path, "replace", h["c4"], h["l1"]});
         run({"git", "-C", path, "notes", "add", "-m", "a note", h["c5"]});
         return path;
       }},
      {"grafts",
       [&](const fs::path& top) {
         const std::string path = copy_of_base(top / "repo");
         testing::write_file(fs::path(path) / ".git" / "info" / "grafts",
                             h["c4"] + " " + h["l1"] + "\n");
         return path;
       }},
      {"the user's log settings",
       [&](const fs::path& top) {
         const std::string path = copy_of_base(top / "repo");
         for (const auto& [key, value] :
              {std::pair<const char*, const char*>{"log.decorate", "full"},
               {"log.abbrevCommit", "true"},
               {"format.pretty", "oneline"},
               {"log.showRoot", "false"},
               {"log.date", "iso"},
               {"color.ui", "always"}}) {
           run({"git", "-C", path, "config", key, value});
         }
         return path;
       }},
      {"a remote-tracking ref outside refs/remotes",
       [&](const fs::path& top) {
         const std::string path = copy_of_base(top / "repo");
         run({"git", "-C", path, "update-ref", "refs/other/origin/main", h["l1"]});
         run({"git", "-C", path, "update-ref", "-d", "refs/tags/v1"});
         return path;
       }},
  };
  TestRepo other;
  other.git({"commit", "-q", "--allow-empty", "-m", "in another repository"});
  for (const bool with_env : {false, true}) {
    for (const Case& c : cases) {
      for (const bool with_file : {false, true}) {
        const std::string what = std::string(c.what) + (with_file ? ", commit-graph file" : "") +
                                 (with_env ? ", the environment naming another repository" : "");
        testing::TempDir top;
        const std::string path = c.make(top.path());
        if (with_file) run({"git", "-C", path, "commit-graph", "write", "--reachable"});
        const std::string own = run({"git", "-C", path, "log", "--branches", "--tags", "--remotes",
                                     "HEAD", "--topo-order", "--format=%H", "--max-count=30"});
        const std::string fresh = graph_json(path, 30, nullptr);
        std::vector<std::unique_ptr<testing::ScopedEnv>> inherited;
        if (with_env) {
          const fs::path git_dir = other.path() / ".git";
          for (const auto& [name, value] :
               {std::pair<const char*, fs::path>{"GIT_DIR", git_dir},
                {"GIT_COMMON_DIR", git_dir},
                {"GIT_WORK_TREE", other.path()},
                {"GIT_OBJECT_DIRECTORY", git_dir / "objects"},
                {"GIT_ALTERNATE_OBJECT_DIRECTORIES", git_dir / "objects"}}) {
            inherited.push_back(std::make_unique<testing::ScopedEnv>(name, value.string()));
          }
        }
        GraphOrderCache orders(std::chrono::hours(1));
        std::vector<std::function<void()>> deferred;
        const DeferTask defer = [&](std::function<void()> task) {
          deferred.push_back(std::move(task));
        };
        auto first = commit_graph_blocking(path, 30, &orders, defer);
        ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
        EXPECT_EQ(hashes_without_dates(*first), own) << what;
        EXPECT_EQ(answer_json(*first), fresh) << what;
        for (auto& task : deferred) task();
        EXPECT_EQ(graph_json(path, 30, &orders), fresh) << what << ", from what was kept";
      }
    }
  }
}

// A repository git does not trust (another user's) is no more read by the first call than by any
// other: it fails as a fresh call does, with git's own words.
TEST(CommitGraph, TheFirstCallOfARepositoryOfAnotherOwnerFailsAsGitDoes) {
  TestRepo repo;
  repo.git({"commit", "-q", "--allow-empty", "-m", "one"});
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    testing::ScopedEnv other_owner("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    auto fresh = commit_graph_blocking(repo.str(), 30, nullptr);
    ASSERT_FALSE(fresh.has_value()) << with_file;
    EXPECT_NE(fresh.error().find("dubious ownership"), std::string::npos) << fresh.error();
    GraphOrderCache orders;
    auto first = commit_graph_blocking(repo.str(), 30, &orders, [](std::function<void()>) {});
    ASSERT_FALSE(first.has_value()) << with_file;
    EXPECT_EQ(first.error(), fresh.error()) << with_file;
  }
}

// The repository at the path replaced by another (moved aside, a clone of the same history with a
// commit more put in its place) after the first call's refs were read and before its early walk
// read them: the answer is one repository's window with that repository's refs, never the new
// one's window with the old one's refs.
TEST(CommitGraph, TheFirstCallNeverMixesTwoRepositoriesPutAtThePath) {
  testing::TempDir top;
  const fs::path origin = top.path() / "origin", path = top.path() / "repo",
                 next = top.path() / "next", aside = top.path() / "aside",
                 hold = top.path() / "hold";
  auto git = [](const std::vector<std::string>& args) {
    const auto out = testing::run_command(args);
    ASSERT_EQ(out.exit_code, 0) << out.err;
  };
  git({"git", "init", "-q", "-b", "main", origin.string()});
  for (const char* message : {"one", "two", "three"}) {
    git({"git", "-C", origin.string(), "commit", "-q", "--allow-empty", "-m", message});
  }
  const std::string h = hold.string();
  // While "hold" is there, git's early walk of the graph waits until it has gone.
  testing::GitInFront front("case \" $* \" in *\" HEAD --topo-order \"*) i=0; while [ -e '" + h +
                            "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done;; esac");
  for (const bool with_file : {false, true}) {
    for (const fs::path& folder : {path, next, aside}) fs::remove_all(folder);
    git({"git", "clone", "-q", origin.string(), path.string()});
    git({"git", "clone", "-q", origin.string(), next.string()});
    git({"git", "-C", next.string(), "commit", "-q", "--allow-empty", "-m", "only in the new one"});
    if (with_file) {
      for (const fs::path& repo : {path, next}) {
        git({"git", "-C", repo.string(), "commit-graph", "write", "--reachable"});
      }
    }
    const std::string what = with_file ? "with a commit-graph file" : "without one";
    const std::string before = graph_json(path.string(), 30, nullptr);
    GraphOrderCache orders(std::chrono::hours(1));
    const auto history = orders.history(path.string());
    testing::write_file(hold, "");
    auto call = std::async(std::launch::async, [&] {
      return commit_graph_blocking(path.string(), 30, &orders, [](std::function<void()>) {});
    });
    // Once the refs have been read, the repository is replaced, and the early walk goes on.
    for (bool read = false; !read;) {
      std::this_thread::yield();
      std::lock_guard lock(history->state_mu);
      read = history->state.has_value();
    }
    fs::rename(path, aside);
    fs::rename(next, path);
    fs::remove(hold);
    auto first = call.get();
    ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
    for (auto& commit : first->commits) commit.date.clear();
    const std::string answer = answer_json(*first), after = graph_json(path.string(), 30, nullptr);
    EXPECT_NE(before, after) << what;
    EXPECT_TRUE(answer == before || answer == after) << what << ": " << answer;
    EXPECT_EQ(graph_json(path.string(), 30, &orders), after) << what << ", the next call";
  }
}

// Where the folders git reads the refs from cannot all be watched (more of them than a watch
// takes, as when the system's watches run out), nothing tells whether a ref moved while git
// walked: the first call starts no early walk, and runs git after the refs' read.
TEST(CommitGraph, TheFirstCallWithoutAWatchWalksAfterTheRefsRead) {
  TestRepo repo;
  repo.git({"commit", "-q", "--allow-empty", "-m", "one"});
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    EXPECT_TRUE(kept_history::start_early_run(repo.str(), 31, {"log", "--format=%H"}).has_value())
        << with_file;
  }
  const fs::path many = repo.path() / ".git" / "refs" / "heads" / "many";
  for (std::size_t i = 0; i <= GraphOrderCache::kMaxWatchedFolders; ++i) {
    fs::create_directories(many / std::to_string(i));
  }
  for (const bool with_file : {true, false}) {
    if (!with_file) fs::remove(repo.path() / ".git" / "objects" / "info" / "commit-graph");
    EXPECT_FALSE(kept_history::start_early_run(repo.str(), 31, {"log", "--format=%H"}).has_value())
        << with_file;
    testing::GitInFront git;
    GraphOrderCache orders;
    auto first = commit_graph_blocking(repo.str(), 30, &orders, [](std::function<void()>) {});
    ASSERT_TRUE(first.has_value()) << first.error();
    const std::string runs = git.take_log();
    EXPECT_EQ(runs.find("--branches --remotes HEAD"), std::string::npos) << runs;
    for (auto& commit : first->commits) commit.date.clear();
    EXPECT_EQ(answer_json(*first), graph_json(repo.str(), 30, nullptr)) << with_file;
  }
}

// Random histories with branches, tags (light and annotated), remote-tracking branches and
// committer times that tie, HEAD on a branch or detached, with a commit-graph file: a repository's
// first call, whose walk of the branches' start runs beside the refs' read and is asked for the
// window alone, shows git's own order for windows short and long.
TEST(CommitGraph, TheFirstCallOfRandomHistoriesIsGitsOrder) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    TestRepo repo;
    std::vector<std::string> commits;
    for (int i = 0; i < 50; ++i) {
      // Few distinct times, so that many commits tie; a commit may be older than its parents.
      const std::string when = "@" + std::to_string(1'700'000'000 + 100 * pick(8)) + " +0000";
      std::vector<std::string> argv = {"env",
                                       "GIT_AUTHOR_DATE=" + when,
                                       "GIT_COMMITTER_DATE=" + when,
                                       "git",
                                       "-C",
                                       repo.str(),
                                       "commit-tree",
                                       kEmptyTree,
                                       "-m",
                                       "c" + std::to_string(i)};
      const std::size_t parents = commits.empty() ? 0 : 1 + (pick(5) == 0);
      for (std::size_t p = 0; p < parents; ++p) {
        argv.push_back("-p");
        argv.push_back(commits[pick(commits.size())]);
      }
      const auto out = testing::run_command(argv);
      ASSERT_EQ(out.exit_code, 0) << out.err;
      commits.push_back(out.out.substr(0, out.out.find('\n')));
    }
    auto any = [&] { return commits[pick(commits.size())]; };
    for (int i = 0; i < 4; ++i) repo.git({"update-ref", "refs/heads/b" + std::to_string(i), any()});
    for (int i = 0; i < 3; ++i) {
      repo.git({"update-ref", "refs/remotes/origin/r" + std::to_string(i), any()});
    }
    for (int i = 0; i < 4; ++i) {
      const std::string name = "v" + std::to_string(i);
      if (pick(2) == 0) {
        repo.git({"tag", name, any()});
      } else {
        repo.git({"tag", "-a", "-m", name, name, any()});
      }
    }
    if (pick(3) == 0) {
      repo.git({"update-ref", "--no-deref", "HEAD", any()});
    } else {
      repo.git({"symbolic-ref", "HEAD", "refs/heads/b" + std::to_string(pick(4))});
    }
    repo.git({"commit-graph", "write", "--reachable"});
    for (const std::uint64_t window : {5u, 30u}) {
      const std::string what =
          "seed " + std::to_string(seed) + ", window " + std::to_string(window);
      const std::string own =
          repo.git({"log", "--branches", "--tags", "--remotes", "HEAD", "--topo-order",
                    "--format=%H", "--max-count=" + std::to_string(window)});
      GraphOrderCache orders;
      auto first = commit_graph_blocking(repo.str(), window, &orders, [](std::function<void()>) {});
      ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
      EXPECT_EQ(hashes_without_dates(*first), own) << what;
      EXPECT_EQ(answer_json(*first), graph_json(repo.str(), window, nullptr)) << what;
    }
  }
}

// On a repository's first call with a commit-graph file, git reads what the tags name beside the
// walk only when the file cannot tell it: a tag of a commit the file holds needs no read; an
// annotated tag, a tag of a commit made since the file was written, a tag of a tag, of a tree or
// of a blob do. Either way the answer is git's own.
TEST(CommitGraph, TheFirstCallReadsWhatTagsNameOnlyWhereTheCommitGraphCannotTell) {
  struct Case {
    const char* what;
    std::function<void(TestRepo&)> before_file;  // the tags made before the file is written
    std::function<void(TestRepo&)> after_file;
    bool read;
  };
  const Case cases[] = {
      {"tags of commits the file holds",
       [](TestRepo& repo) {
         repo.git({"tag", "v1", "HEAD~3"});
         repo.git({"tag", "v2", "HEAD"});
       },
       [](TestRepo&) {}, false},
      {"an annotated tag",
       [](TestRepo& repo) {
         repo.git({"tag", "-a", "-m", "v1", "v1", "HEAD~2"});
       },
       [](TestRepo&) {}, true},
      {"a tag of a commit made since the file was written", [](TestRepo&) {},
       [](TestRepo& repo) {
         repo.git({"commit", "-q", "--allow-empty", "-m", "since"});
         repo.git({"tag", "since"});
         repo.git({"reset", "-q", "--hard", "HEAD~1"});
       },
       true},
      {"a tag of a tag",
       [](TestRepo& repo) {
         repo.git({"tag", "-a", "-m", "inner", "inner", "HEAD~1"});
         repo.git({"tag", "-a", "-m", "outer", "outer", "inner"});
       },
       [](TestRepo&) {}, true},
      {"tags of a tree and a blob",
       [](TestRepo& repo) {
         repo.git({"tag", "tree", "HEAD^{tree}"});
         repo.git({"tag", "blob", "HEAD:a.txt"});
         repo.git({"tag", "v1", "HEAD~1"});
       },
       [](TestRepo&) {}, true},
  };
  for (const Case& c : cases) {
    TestRepo repo;
    for (int i = 0; i < 6; ++i)
      repo.commit_file("a.txt", std::to_string(i) + "\n", "c" + std::to_string(i));
    c.before_file(repo);
    repo.git({"commit-graph", "write", "--reachable"});
    c.after_file(repo);
    const std::string own = graph_json(repo.str(), 30, nullptr);
    testing::GitInFront git;
    GraphOrderCache orders;
    auto first = commit_graph_blocking(repo.str(), 30, &orders, [](std::function<void()>) {});
    ASSERT_TRUE(first.has_value()) << c.what << ": " << first.error();
    for (auto& commit : first->commits) commit.date.clear();
    EXPECT_EQ(answer_json(*first), own) << c.what;
    const std::string runs = git.take_log();
    EXPECT_EQ(runs.find("%(*objecttype)") != std::string::npos, c.read) << c.what << ": " << runs;
  }
}

// A window of hundreds of commits, which git prints in many pieces: subjects with characters of
// several bytes, bytes that are no UTF-8 and subjects longer than the graph shows, merges, tags on
// commits of the window and beyond it, and a remote-tracking branch, with a commit-graph file. A
// repository's first call, which reads the walk while git prints it, answers as a call of git's own
// log does, for a window short and long, and so does the page after it from what it kept.
TEST(CommitGraph, ALongWindowReadWhileGitPrintsItIsGitsOwn) {
  TestRepo repo;
  std::string stream;
  auto commit = [&](const std::string& ref, int mark, const std::string& message,
                    const std::vector<int>& parents) {
    const std::string who = mark % 3 == 0 ? "Zo\xc3\xab" : "Ada";
    stream += "commit " + ref + "\nmark :" + std::to_string(mark) + "\ncommitter " + who +
              " <a@example.com> " + std::to_string(1'700'000'000 + 60 * mark) + " +0000\ndata " +
              std::to_string(message.size()) + "\n" + message + "\n";
    for (std::size_t p = 0; p < parents.size(); ++p) {
      stream += (p == 0 ? "from :" : "merge :") + std::to_string(parents[p]) + "\n";
    }
    stream += "\n";
  };
  constexpr int kCommits = 900;
  int side = 0;  // the side line's last commit, merged into the main line every 25 commits
  for (int i = 1; i <= kCommits; ++i) {
    std::string message = "c" + std::to_string(i);
    switch (i % 5) {
      case 1: message += " caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97"; break;
      case 2: message += " \xff\xfe\xc3 no UTF-8"; break;
      case 3: message += " " + std::string(600, 'w'); break;
      case 4: message += "\n\nand a body"; break;
    }
    std::vector<int> parents;
    if (i > 1) parents.push_back(i - 1);
    if (i % 25 == 0) {
      side = kCommits + i;
      commit("refs/heads/side", side, "side " + std::to_string(i), {i - 4});
      parents.push_back(side);
    }
    commit("refs/heads/main", i, message, parents);
    if (i % 100 == 50)
      stream +=
          "reset refs/tags/light" + std::to_string(i) + "\nfrom :" + std::to_string(i) + "\n\n";
    if (i % 100 == 0) {
      const std::string name = "v" + std::to_string(i);
      stream += "tag " + name + "\nfrom :" + std::to_string(i) +
                "\ntagger Ada <a@example.com> 1700000000 +0000\ndata " +
                std::to_string(name.size()) + "\n" + name + "\n";
    }
  }
  stream += "reset refs/remotes/origin/main\nfrom :" + std::to_string(kCommits - 40) + "\n\n";
  const auto imported =
      testing::run_command({"git", "-C", repo.str(), "fast-import", "--quiet"}, {}, stream);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
  repo.git({"commit-graph", "write", "--reachable"});
  for (const std::uint64_t window : {300u, 800u}) {
    const std::string what = "window " + std::to_string(window);
    const std::string own =
        repo.git({"log", "--branches", "--tags", "--remotes", "HEAD", "--topo-order", "--format=%H",
                  "--max-count=" + std::to_string(window)});
    GraphOrderCache orders(std::chrono::hours(1));
    auto first = commit_graph_blocking(repo.str(), window, &orders, [](std::function<void()>) {});
    ASSERT_TRUE(first.has_value()) << what << ": " << first.error();
    EXPECT_EQ(hashes_without_dates(*first), own) << what;
    EXPECT_EQ(answer_json(*first), graph_json(repo.str(), window, nullptr)) << what;
    EXPECT_EQ(graph_json(repo.str(), window + 30, &orders),
              graph_json(repo.str(), window + 30, nullptr))
        << what << ", the next page";
  }
}

// With log.showSignature set, git prints a signed commit's check as lines of its own: the graph
// shows the commits as without it, and the fields it read are kept, so a quiet repository's next
// call runs no log at all.
TEST(CommitGraph, SignedCommitsShownWithTheirChecksAreReadAndKept) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  testing::sign_and_show_signatures(repo);
  repo.write("a.txt", "b\n");
  repo.git({"commit", "-q", "-S", "-a", "-m", "signed two"});
  const std::string fresh = graph_json(repo.str(), 30, nullptr);
  EXPECT_NE(fresh.find("\"message\":\"signed two\""), std::string::npos) << fresh;
  // A repository's first call, whose walk runs beside the refs' read, shows them as well.
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    GraphOrderCache first_orders;
    auto first = commit_graph_blocking(repo.str(), 30, &first_orders, [](std::function<void()>) {});
    ASSERT_TRUE(first.has_value()) << first.error();
    for (auto& commit : first->commits) commit.date.clear();
    EXPECT_EQ(answer_json(*first), fresh) << with_file;
  }

  testing::GitInFront git;
  GraphOrderCache orders(std::chrono::hours(1));
  EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh);
  (void)git.take_log();
  EXPECT_EQ(graph_json(repo.str(), 30, &orders), fresh);
  const std::string runs = git.take_log();
  for (const char* log : {" log ", "--no-walk=unsorted"}) {
    EXPECT_EQ((" " + runs).find(log), std::string::npos) << runs;
  }
}

// A user whose terminal is not UTF-8 may have git print logs in its encoding
// (i18n.logOutputEncoding): the graph still shows each author and subject as written, first read
// and kept.
TEST(CommitGraph, TextsAreReadAsWrittenWhateverEncodingLogsArePrintedIn) {
  TestRepo repo;
  repo.git({"config", "user.name", "Zo\xc3\xab"});
  repo.commit_file("a.txt", "a\n",
                   "caf\xc3\xa9 \xc3\xbc"
                   "ber alles");
  repo.git({"config", "i18n.logOutputEncoding", "ISO-8859-1"});
  for (const bool with_file : {false, true}) {
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    GraphOrderCache orders(std::chrono::hours(1)), first_orders;
    for (GraphOrderCache* kept :
         {static_cast<GraphOrderCache*>(nullptr), &orders, &orders, &first_orders}) {
      // The last is a repository's first call, whose walk runs beside the refs' read.
      const DeferTask later = [](std::function<void()>) {};
      auto graph =
          commit_graph_blocking(repo.str(), 30, kept, kept == &first_orders ? later : DeferTask{});
      ASSERT_TRUE(graph) << graph.error();
      ASSERT_EQ(graph->commits.size(), 1u);
      EXPECT_EQ(graph->commits[0].author, "Zo\xc3\xab");
      EXPECT_EQ(graph->commits[0].message,
                "caf\xc3\xa9 \xc3\xbc"
                "ber alles");
    }
  }
}

// One broken ref (a file holding no object name, or naming an object the repository lacks) leaves
// the history of the other refs, and a sentence naming it.
TEST(CommitGraph, ABrokenRefLeavesTheOtherRefsHistoryAndIsNamed) {
  struct Case {
    const char* what;
    const char* ref;
    const char* content;
  };
  const Case cases[] = {
      {"a branch file holding no object name", "refs/heads/bad", "garbage\n"},
      {"a branch naming a missing object", "refs/heads/lost",
       "0123456789012345678901234567890123456789\n"},
      {"a tag naming a missing object", "refs/tags/lost",
       "0123456789012345678901234567890123456789\n"},
      {"a remote-tracking branch naming a missing object", "refs/remotes/origin/lost",
       "0123456789012345678901234567890123456789\n"},
  };
  for (const Case& c : cases) {
    for (const bool with_file : {false, true}) {
      const std::string what =
          std::string(c.what) + (with_file ? " (with a commit-graph file)" : "");
      TestRepo repo;
      const std::string one = repo.commit_file("a.txt", "a\n", "one");
      repo.git({"branch", "side"});
      const std::string two = repo.commit_file("a.txt", "b\n", "two");
      if (with_file) repo.git({"commit-graph", "write", "--reachable"});
      testing::write_file(repo.path() / ".git" / c.ref, c.content);
      const std::string warning = std::string(c.ref) +
                                  " points at nothing git can read, so the graph shows the "
                                  "history of the other refs without it. git update-ref -d " +
                                  c.ref + " removes a broken ref.";
      GraphOrderCache orders(std::chrono::hours(1));
      for (GraphOrderCache* kept : {static_cast<GraphOrderCache*>(nullptr), &orders, &orders}) {
        auto graph = commit_graph_blocking(repo.str(), 30, kept);
        ASSERT_TRUE(graph.has_value()) << what << ": " << graph.error();
        EXPECT_EQ(graph->commits.size(), 2u) << what;
        EXPECT_TRUE(shows(*graph, one) && shows(*graph, two)) << what;
        EXPECT_EQ(graph->warning, warning) << what;
      }
      EXPECT_EQ(graph_json(repo.str(), 30, &orders), graph_json(repo.str(), 30, nullptr)) << what;
    }
  }
}

// A commit whose subject is many megabytes (more than a run of git may print) leaves the graph
// answering, with that subject cut.
TEST(CommitGraph, AHugeSubjectIsCutAndTheGraphAnswers) {
  TestRepo repo;
  const std::string base = repo.commit_file("a.txt", "a\n", "base");
  const std::string subject(70 * 1024 * 1024, 'x');
  const std::string object = "tree " + repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40) +
                             "\nparent " + base +
                             "\nauthor A <a@example.com> 1700000000 +0000\n"
                             "committer A <a@example.com> 1700000000 +0000\n\n" +
                             subject + "\n";
  auto written = testing::run_command(
      {"git", "-C", repo.str(), "hash-object", "-t", "commit", "-w", "--stdin"}, {}, object);
  ASSERT_EQ(written.exit_code, 0) << written.err;
  const std::string huge = written.out.substr(0, 40);
  repo.git({"update-ref", "refs/heads/main", huge});
  GraphOrderCache orders;
  for (GraphOrderCache* kept : {static_cast<GraphOrderCache*>(nullptr), &orders, &orders}) {
    auto graph = commit_graph_blocking(repo.str(), 30, kept);
    ASSERT_TRUE(graph.has_value()) << graph.error().substr(0, 200);
    ASSERT_EQ(graph->commits.size(), 2u);
    EXPECT_EQ(graph->commits[0].hash, huge);
    EXPECT_EQ(graph->commits[0].message,
              std::string(static_cast<std::size_t>(kMaxSubjectColumns) - 2, 'x') + "..");
    EXPECT_EQ(graph->commits[1].message, "base");
  }
}

}  // namespace
}  // namespace quarvel
