/*
 * Checks orders and graphs derived from a kept history against git's own answers, over random
 * repositories. The TopoOrder tests feed rev-list output to CommitDag and compare topo_order with
 * git's --topo-order. The CommitGraph tests call commit_graph_blocking with a GraphOrderCache
 * carried along and again without one, and want equal JSON. Several also check how the kept answer
 * was reached, through a log of the git runs or the cache's count of state reads. Steps within a
 * test build on the repository and cache left by the steps before, so their order matters.
 */
#include "git/log_order.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "git/log.h"
#include "support/git_fixture.h"
#include "support/random_history.h"
#include "util/text.h"

namespace quarvel {
namespace {

using testing::RandomHistory;
using testing::TestRepo;

// The commits the graph starts from, in the order git takes --branches --tags --remotes.
std::vector<std::string> pending_starts(const TestRepo& repo) {
  std::vector<std::string> args = {"rev-parse"};
  for (const char* prefix : {"refs/heads", "refs/tags", "refs/remotes"}) {
    // git prints the suffix ^{commit} after each object name, and the rev-parse below then peels
    // annotated tags to their commits. The three prefixes are asked one by one, which keeps
    // branches before tags before remotes.
    const std::string out = repo.git({"for-each-ref", "--format=%(objectname)^{commit}", prefix});
    for (auto line : split_lines(out)) args.emplace_back(line);
  }
  std::vector<std::string> starts;
  const std::string out = repo.git(args);
  for (auto line : split_lines(out)) starts.emplace_back(line);
  // Refs on the same commit give repeated hashes here; topo_order keeps the first place of each.
  return starts;
}

// The ordering is held against git itself: the same repository is listed with --topo-order and the
// two sequences of hashes must match in full.
TEST(TopoOrder, OrdersEveryHistoryAsGitDoes) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    TestRepo repo;
    RandomHistory history(repo, seed);
    // The argument runs from 160 for seed 1 to 310 for seed 16.
    history.grow(150 + static_cast<int>(seed) * 10);
    // The divisors differ, so the mix of the four counts changes with the seed: seed 5 gives 6, 0,
    // 2, 1 and seed 12 gives 6, 2, 0, 0.
    history.random_refs(1 + static_cast<int>(seed % 7), static_cast<int>(seed % 5),
                        static_cast<int>(seed % 3), static_cast<int>(seed % 4));

    // The history read in git's date order (not its topological one), then ordered here.
    CommitDag dag;
    // Reading with --all may bring in more than the three kinds of ref below reach. That does no
    // harm to the comparison, as topo_order walks from its starts alone.
    ASSERT_TRUE(dag.read_rev_list(repo.git({"rev-list", "--parents", "--timestamp", "--all"})));
    ASSERT_TRUE(dag.complete());
    std::vector<CommitDag::Id> starts;
    // find can be dereferenced because --all has listed the commit of every branch, tag and
    // remote-tracking ref.
    for (const auto& hash : pending_starts(repo)) starts.push_back(*dag.find(hash));
    auto order = topo_order(dag, starts);
    ASSERT_TRUE(order) << seed;

    std::vector<std::string> ours;
    for (auto id : *order) ours.push_back(dag.hash(id));
    std::vector<std::string> gits;
    const std::string listed =
        repo.git({"rev-list", "--topo-order", "--branches", "--tags", "--remotes"});
    for (auto line : split_lines(listed)) {
      gits.emplace_back(line);
    }
    ASSERT_EQ(ours, gits) << "seed " << seed;
  }
}

TEST(TopoOrder, RefusesWhatItCannotOrder) {
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  CommitDag open;
  ASSERT_TRUE(open.read_rev_list("5 " + a + " " + b + "\n"));
  EXPECT_FALSE(open.complete());  // b is only known as a parent
  // The walk takes a, pushes its parent b, and stops at b because has_line is false for it.
  EXPECT_FALSE(topo_order(open, {*open.find(a)}));

  CommitDag loop;  // parents that lead back (replace refs can do it)
  // Both commits have their line, so complete() holds and cannot reveal the loop. Each is the
  // other's child, so neither has a child count of zero and no tip is found.
  ASSERT_TRUE(loop.read_rev_list("5 " + a + " " + b + "\n4 " + b + " " + a + "\n"));
  EXPECT_TRUE(loop.complete());
  EXPECT_FALSE(topo_order(loop, {*loop.find(a)}));

  // One history takes the three bad texts in turn. The first fails at its time, before a hash is
  // interned. The second sets the width to 20 bytes through a, then fails on the length of its
  // parent. The third has a parent one digit short.
  CommitDag dag;
  EXPECT_FALSE(dag.read_rev_list("x " + a + "\n"));
  EXPECT_FALSE(dag.read_rev_list("5 " + a + " nothex\n"));
  EXPECT_FALSE(dag.read_rev_list("5 " + a + " " + c.substr(0, 39) + "\n"));
  // Refused by its length, two digits against the forty of this history, before any digit is
  // decoded.
  EXPECT_FALSE(dag.find("zz"));
}

// The answer of commit_graph with a kept history against a fresh walk of the same size, page after
// page and after every kind of change to the refs; and whether git had to walk the whole history.
TEST(CommitGraph, PagedAndRefreshedGraphEqualsAFreshWalk) {
  // One change to the repository and what is expected of the pages after it. A step starts from
  // the refs, commits and kept order the previous steps left, so moving or removing one can change
  // what later steps test.
  struct Step {
    const char* what;
    std::function<void(TestRepo&, RandomHistory&)> change;
    // git orders the history again: walks the whole of it, or with a commit-graph file the start
    // of it, rather than answering from what was kept
    bool walks;
    // The second limit is far beyond the commits these histories hold, so it asks for the whole
    // graph after a small first page.
    std::vector<std::uint64_t> limits = {30, 100000};  // the windows asked for after the change
  };
  // update-ref writes the ref without touching the index or the working tree, and makes the ref
  // when there is none.
  auto move = [](TestRepo& repo, const std::string& ref, const std::string& to) {
    repo.git({"update-ref", ref, to});
  };
  auto tip = [](TestRepo& repo, const std::string& ref) {
    // The cut at 40 characters keeps the SHA-1 hash and drops the newline git prints after it.
    return repo.git({"rev-parse", ref}).substr(0, 40);
  };
  const std::vector<Step> steps = {
      // Page after page as the view asks for them, then the whole history.
      {"the first page walks the history",
       [](TestRepo&, RandomHistory&) {},
       true,
       {30, 60, 90, 120, 390, 100000}},
      {"a commit on a branch",
       [&](TestRepo& repo, RandomHistory& h) {
         // commit_on takes its parents as indexes into the history, so the tip's hash goes through
         // index_of first.
         move(repo, "refs/heads/b0", h.commit_on({h.index_of(tip(repo, "refs/heads/b0"))}));
       },
       false},
      {"a fast-forward of a remote-tracking branch by several commits",
       [&](TestRepo& repo, RandomHistory& h) {
         int at = h.index_of(tip(repo, "refs/remotes/origin/r0"));
         // Each new commit becomes the parent of the next. The ref moves once, after the loop, so
         // the kept history meets four unknown commits in one page.
         for (int i = 0; i < 4; ++i) at = h.index_of(h.commit_on({at}));
         move(repo, "refs/remotes/origin/r0", h[static_cast<std::size_t>(at)]);
       },
       false},
      {"a new branch at a known commit",
       [&](TestRepo& repo, RandomHistory& h) { move(repo, "refs/heads/new", h.any()); }, false},
      {"a merge of two branches",
       [&](TestRepo& repo, RandomHistory& h) {
         // The first index is the first parent, so b0 is merged into and b1 is the merged side.
         // Parent order decides the order of the graph.
         move(repo, "refs/heads/b0",
              h.commit_on({h.index_of(tip(repo, "refs/heads/b0")),
                           h.index_of(tip(repo, "refs/heads/b1"))}));
       },
       false},
      {"a commit dated long ago (a skewed clock)",
       [&](TestRepo& repo, RandomHistory& h) {
         // The new tip is dated 100000 seconds back, so its date no longer agrees with its place
         // above its parent.
         move(repo, "refs/heads/b1",
              h.commit_on({h.index_of(tip(repo, "refs/heads/b1"))}, h.now() - 100000));
       },
       false},
      {"a branch rewritten onto older commits",
       [&](TestRepo& repo, RandomHistory& h) {
         // Half the tip's index picks a commit made much earlier: from index 240 the new line
         // starts at 120. The commits b0 named before may drop out of the graph.
         int at = h.index_of(tip(repo, "refs/heads/b0")) / 2;
         for (int i = 0; i < 3; ++i) at = h.index_of(h.commit_on({at}));
         move(repo, "refs/heads/b0", h[static_cast<std::size_t>(at)]);
       },
       false},
      {"HEAD switched to another branch (no ref moves: only the decorations change)",
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"symbolic-ref", "HEAD", "refs/heads/b2"});
       },
       false},
      {"HEAD detached at a commit",
       [](TestRepo& repo, RandomHistory& h) {
         // With --no-deref the hash is written into HEAD itself. Without it the update would move
         // the branch that HEAD names.
         repo.git({"update-ref", "--no-deref", "HEAD", h[7]});
       },
       false},
      {"a branch deleted",
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"branch", "-D", "b1"});
       },
       false},
      {"a branch moved back",
       [&](TestRepo& repo, RandomHistory& h) { move(repo, "refs/heads/b0", h[3]); }, false},
      {"a tag on a commit of its own",
       [](TestRepo& repo, RandomHistory& h) {
         // The commit is made for the tag and no branch names it, so the tag is what brings it
         // into the graph.
         repo.git({"tag", "-a", "-m", "x", "alone", h.commit_on({1})});
       },
       false},
      {"a tag of a tree adds nothing",
       [](TestRepo& repo, RandomHistory&) {
         // The tag names a tree, which has no commit to start from, so the order has to stay as it
         // was.
         repo.git({"tag", "tree-tag", "refs/heads/b0^{tree}"});
       },
       false},
      {"a tag of a tag is walked by git",
       [](TestRepo& repo, RandomHistory&) {
         // alone is an annotated tag, so outer names a tag object, and two steps of peeling lead
         // to the commit.
         repo.git({"tag", "-a", "-m", "outer", "outer", "alone"});
       },
       true},
      {"and walked again while it stays",
       [&](TestRepo& repo, RandomHistory& h) { move(repo, "refs/heads/b2", h.any()); }, true},
      {"it goes, and the order is derived again",
       [](TestRepo& repo, RandomHistory&) {
         // A walk is still expected on this page although the nested tag is gone. The next step
         // then expects an answer from the kept order again.
         repo.git({"tag", "-d", "outer"});
       },
       true},
      {"a new branch after that",
       [&](TestRepo& repo, RandomHistory& h) { move(repo, "refs/heads/b3", h.any()); }, false},
      {"a replacement changes parents",
       [](TestRepo& repo, RandomHistory& h) {
         // The graft gives h[10] the single parent h[2] through a replace ref. No branch moves,
         // yet kept parents would now be wrong, so git has to order again. The replace ref stays
         // for the steps that follow.
         repo.git({"replace", "--graft", h[10], h[2]});
       },
       true},
      {"a commit-graph file is written",
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"commit-graph", "write", "--reachable"});
       },
       true},
      {"a commit over the commit-graph file",
       [&](TestRepo& repo, RandomHistory& h) {
         move(repo, "refs/heads/b0", h.commit_on({h.index_of(tip(repo, "refs/heads/b0"))}));
       },
       false},  // git leaves the commit-graph file aside while a replace ref stands
      {"the same window again", [](TestRepo&, RandomHistory&) {}, false, {30, 60}},
  };

  for (unsigned seed : {3u, 11u}) {
    TestRepo repo;
    RandomHistory history(repo, seed);
    history.grow(300);
    history.random_refs(4, 6, 2, 3);
    // Set after the random refs, so main is sure to name the last commit grown, and HEAD then
    // points to it.
    repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});

    testing::GitInFront git;
    // Tells whether a --topo-order run was logged since the log was last taken. Taking the log
    // also empties it, which is why some calls below ignore the answer.
    auto walked = [&git] { return git.take_log().find("--topo-order") != std::string::npos; };

    // One cache serves all the steps of a seed; a new one per step would have nothing kept to
    // answer from.
    GraphOrderCache orders;
    for (const auto& step : steps) {
      step.change(repo, history);
      // Empties the log, so that runs made by the change itself are not counted.
      walked();
      bool did_walk = false;
      for (std::uint64_t limit : step.limits) {
        auto kept = commit_graph_blocking(repo.str(), limit, &orders);
        // The log is read before the fresh call, which has git walk too. walked() stands on the
        // left because || would skip it once did_walk is true, and the log would not be emptied.
        did_walk = walked() || did_walk;
        auto fresh = commit_graph_blocking(repo.str(), limit);
        ASSERT_TRUE(kept.has_value()) << step.what << ": " << kept.error();
        ASSERT_TRUE(fresh.has_value()) << step.what << ": " << fresh.error();
        ASSERT_EQ(answer_json(*kept), answer_json(*fresh))
            << "seed " << seed << ", " << step.what << ", " << limit;
        // Drops the fresh call's walk, which would otherwise be charged to the next limit.
        walked();
      }
      // Judged over all limits of the step together: a single walk at any of them makes did_walk
      // true.
      EXPECT_EQ(did_walk, step.walks) << "seed " << seed << ", " << step.what;
    }
    EXPECT_GT(orders.memory_bytes(), 0u);
  }
}

// Histories with tags, without and with a commit-graph file: the graph answered from what was kept
// equals a fresh walk of the same size page after page, after a branch is rewritten between pages
// and after a commit; and with a commit-graph file, where no tag adds a commit of its own, git's
// walks start from the branches and remote-tracking branches alone.
TEST(CommitGraph, TaggedHistoriesAnswerAsAFreshWalk) {
  // The commits main reaches, newest first.
  auto on_main = [](TestRepo& repo) {
    std::vector<std::string> hashes;
    // Without an order option rev-list goes by commit date, newest first, so index 0 is main's tip
    // and larger indexes lie further back.
    const std::string listed = repo.git({"rev-list", "refs/heads/main"});
    for (auto line : split_lines(listed)) hashes.emplace_back(line);
    return hashes;
  };
  // One shape of repository. make runs once on a fresh history with main at its last commit,
  // unlike the steps above, which share a repository.
  struct Case {
    const char* what;
    std::function<void(TestRepo&, RandomHistory&)> make;
    // With a commit-graph file no walk starts from a tag: each is on a commit that a branch or a
    // remote-tracking branch reaches, or too old to change the start of the order.
    // The generations in the file tell so without asking git which tags hold the start's commits:
    // every tag that names no commit of the start is older than all of them.
    bool tags_left_out;
  };
  const std::vector<Case> cases = {
      {"old tags on main's history, and remote-tracking branches",
       [&](TestRepo& repo, RandomHistory& h) {
         const auto main = on_main(repo);
         // Spreads eight tags over main at ninths of its length. With 900 commits they stand at
         // 100, 200 and so on to 800, v8 being the furthest back.
         for (std::size_t i = 1; i <= 8; ++i) {
           repo.git({"tag", "v" + std::to_string(i), main[main.size() * i / 9]});
         }
         // main[3] lies below the commit origin/main gets on the next line, so this recent tag
         // adds no commit that a branch does not reach.
         repo.git({"tag", "v-newest", main[3]});
         repo.git({"update-ref", "refs/remotes/origin/main", main[2]});
         repo.git({"update-ref", "refs/remotes/origin/old", main[main.size() / 2]});
         repo.git({"update-ref", "refs/heads/side", h[h.size() - 7]});
       },
       true},
      {"annotated tags, one on a branch's tip",
       [&](TestRepo& repo, RandomHistory&) {
         const auto main = on_main(repo);
         repo.git({"tag", "-a", "-m", "old", "a-old", main[main.size() - 2]});
         repo.git({"tag", "-a", "-m", "mid", "a-mid", main[main.size() / 3]});
         // The annotated tag has an object of its own, though the commit it leads to is the one
         // main names.
         repo.git({"tag", "-a", "-m", "tip", "a-tip", main[0]});
         repo.git({"tag", "light", main[main.size() / 4]});
       },
       true},
      {"old tags on side lines that no branch reaches",
       [&](TestRepo& repo, RandomHistory& h) {
         const auto main = on_main(repo);
         const int deep = h.index_of(main[main.size() * 3 / 4]);
         // 1200 commits about 100 seconds apart span some 120000 seconds. The two side commits are
         // dated 500000 and 400000 seconds back, further than that whole span, so they are too old
         // to matter to the start of the order.
         const std::string side = h.commit_on({deep}, h.now() - 500000);
         repo.git({"tag", "dead-side", h.commit_on({h.index_of(side)}, h.now() - 400000)});
         repo.git({"tag", "-a", "-m", "x", "dead-annotated", h.commit_on({deep + 1}, 1)});
         repo.git({"tag", "v1", main[main.size() / 2]});
       },
       true},
      {"a new tag on a line of its own off a recent commit",
       [&](TestRepo& repo, RandomHistory& h) {
         const auto main = on_main(repo);
         repo.git({"tag", "v1", main[main.size() / 2]});
         // The tagged commit is a child of main[4] that no branch reaches. It is a recent tip of
         // its own, so the walk needs the tag as a start.
         repo.git({"tag", "fresh", h.commit_on({h.index_of(main[4])})});
       },
       false},
      {"a tag on a commit dated long ago (its clock ran back) on a recent one",
       [&](TestRepo& repo, RandomHistory& h) {
         const auto main = on_main(repo);
         repo.git({"tag", "v1", main[main.size() / 2]});
         // Date and position disagree: the commit is dated one second after the epoch but stands
         // on main[4]. Its age alone would suggest that the tag could be left out, while its
         // parent is among the first commits shown.
         repo.git({"tag", "skewed", h.commit_on({h.index_of(main[4])}, 1)});
       },
       false},
      {"a tag on a side line newer than the branches' tips",
       [&](TestRepo& repo, RandomHistory& h) {
         const auto main = on_main(repo);
         // The parent is halfway down main, but no date is passed for the child, so the tag names
         // a new tip on an old base.
         repo.git({"tag", "ahead", h.commit_on({h.index_of(main[main.size() / 2])})});
       },
       false},
      {"a tag on a remote-tracking branch's tip beside another tip of the same second",
       [&](TestRepo& repo, RandomHistory& h) {
         const int tip = static_cast<int>(h.size()) - 1;
         const std::int64_t second = h.now() + 100;
         // Both tips get the same parent and the same second, so only the order in which git is
         // given them decides which comes first.
         const std::string named_later = h.commit_on({tip}, second);
         repo.git({"update-ref", "refs/remotes/origin/b", named_later});
         repo.git({"update-ref", "refs/remotes/origin/a", h.commit_on({tip}, second)});
         // git takes tags before remote-tracking refs. With on-b this commit is given ahead of
         // origin/a's; without the tag, origin/a would come first by name. Leaving the tag out
         // would therefore swap the tied tips.
         repo.git({"tag", "on-b", named_later});
       },
       false},
      {"a tag of a tag",
       [&](TestRepo& repo, RandomHistory&) {
         const auto main = on_main(repo);
         repo.git({"tag", "-a", "-m", "inner", "inner", main[main.size() / 2]});
         // outer is made from the tag inner, so it names a tag object and not a commit.
         repo.git({"tag", "-a", "-m", "outer", "outer", "inner"});
       },
       false},
      {"tags only",
       [&](TestRepo& repo, RandomHistory& h) {
         const auto main = on_main(repo);
         repo.git({"tag", "t-main", main[0]});
         repo.git({"tag", "t-old", main[main.size() / 2]});
         repo.git({"tag", "t-other", h[h.size() / 3]});
         // Removes the branch HEAD names, so HEAD is left pointing to a ref that is gone and the
         // tags are what the graph starts from.
         repo.git({"update-ref", "-d", "refs/heads/main"});
       },
       false},
      {"many lanes, light and annotated tags at random, remotes",
       [&](TestRepo&, RandomHistory& h) { h.random_refs(9, 8, 3, 5); }, false},
  };

  for (bool graph_file : {true, false}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (graph_file ? ", commit-graph" : "");
      TestRepo repo;
      RandomHistory history(repo, 5);
      history.grow(1200, 100);  // a commit every 100 s or so: tips newer than old tags
      repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
      repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
      c.make(repo, history);
      // Written after make, so the file also covers the commits and tags of the case.
      if (graph_file) repo.git({"commit-graph", "write", "--reachable"});

      // Every walk's start objects are written down.
      testing::GitInFront git(
          "case \" $* \" in *\" --contains=\"*) echo \"asked about containment\" >> \"$LOG\";; "
          "esac\n"
          "case \" $* \" in *\" rev-list \"*\" --stdin \"*)\n"
          "  input=$(cat)\n  printf '%s\\n' \"$input\" | grep -v '^^' >> \"$LOG\"\n"
          "  printf '%s\\n' \"$input\" | \"$GIT\" \"$@\"\n  exit $?;;\nesac");
      GraphOrderCache orders;
      auto compare = [&](const std::string& step, std::uint64_t limit) {
        // The cache goes to the first call alone; the second has nothing kept and gives the answer
        // to compare with.
        auto kept = commit_graph_blocking(repo.str(), limit, &orders);
        auto fresh = commit_graph_blocking(repo.str(), limit);
        ASSERT_TRUE(kept.has_value()) << what << ", " << step << ": " << kept.error();
        ASSERT_TRUE(fresh.has_value()) << what << ", " << step << ": " << fresh.error();
        if (answer_json(*kept) == answer_json(*fresh)) return;
        // Where they part, by subject, for a message that can be read.
        std::size_t row = 0;
        // Stops at the first row whose hash or lane differs, or at the end of the shorter answer.
        while (row < kept->commits.size() && row < fresh->commits.size() &&
               kept->commits[row].hash == fresh->commits[row].hash &&
               kept->commits[row].lane == fresh->commits[row].lane) {
          ++row;
        }
        auto at = [row](const CommitGraph& g) {
          return row < g.commits.size()
                     ? g.commits[row].message + "@" + std::to_string(g.commits[row].lane)
                     : std::string("(end)");
        };
        // Adds a failure without leaving the test, so the remaining limits and cases still run and
        // report.
        ADD_FAILURE() << what << ", " << step << ", " << limit << ": row " << row << " is "
                      << at(*kept) << " where a fresh walk has " << at(*fresh) << " ("
                      << kept->commits.size() << " and " << fresh->commits.size() << " rows)";
      };
      // Two neighbouring pages, then a jump from 60 to 330 rows.
      for (std::uint64_t limit : {30, 60, 330}) compare("paging", limit);
      if (graph_file && c.tags_left_out) {
        // No walk was given a tag's object (other than one a branch names too).
        // The texts are named: a range-for keeps only split_lines' answer alive, not its argument.
        const std::string tag_objects =
            repo.git({"for-each-ref", "--format=%(objectname)", "refs/tags"});
        const std::string tip_objects =
            repo.git({"for-each-ref", "--format=%(objectname)", "refs/heads", "refs/remotes"});
        // The script given to GitInFront writes down what rev-list reads on its standard input,
        // leaves out lines that start with ^ because those exclude commits, and hands the same
        // input on to git. Nothing has taken the log yet, so it holds the starts of the kept and
        // of the fresh calls.
        const std::string started_from = git.take_log();
        std::set<std::string> tags;
        for (auto line : split_lines(tag_objects)) tags.emplace(line);
        // A lightweight tag has the object name of its commit. When a branch names that commit
        // too, a walk may rightly start there, so it is taken out of the set.
        for (auto line : split_lines(tip_objects)) tags.erase(std::string(line));
        for (auto line : split_lines(started_from)) {
          EXPECT_FALSE(tags.contains(std::string(line))) << what << ": a walk started from a tag";
        }
        EXPECT_EQ(started_from.find("asked about containment"), std::string::npos)
            << what << ": git was asked which tags hold the start's commits";
      }
      compare("paging", 360);
      // main rewritten between pages: a line of its own from an older commit of main.
      const bool has_main = !repo.git({"for-each-ref", "refs/heads/main"}).empty();
      const auto main = has_main ? on_main(repo) : std::vector<std::string>{};
      if (!main.empty()) {
        // Starts a third of the way down main and puts four commits on top, so main loses the
        // commits above that point and gains four new ones.
        int at = history.index_of(main[main.size() / 3]);
        for (int i = 0; i < 4; ++i) at = history.index_of(history.commit_on({at}));
        repo.git({"update-ref", "refs/heads/main", history[static_cast<std::size_t>(at)]});
      }
      // The larger window comes first, so the window of 30 is asked for when more than that has
      // been answered already.
      for (std::uint64_t limit : {390, 30}) compare("main rewritten", limit);
      // The parent is the last commit the history made, whichever branch it is on, and the new
      // commit gets a branch of its own.
      repo.git({"update-ref", "refs/heads/side2",
                history.commit_on({static_cast<int>(history.size()) - 1})});
      for (std::uint64_t limit : {30, 100000}) compare("a commit on a new branch", limit);
    }
  }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The state a page is ordered in is read by git after every change of what the order depends on,
// and only then: between pages the refs, HEAD, the commit-graph files, shallow, the grafts and the
// replace refs change in each way there is, seen from the main worktree and from a linked one. The
// page after a change reads the state with git and equals a fresh walk of the same size; the page
// after that runs no git at all and equals one too. A change of nothing the order depends on (a
// file of the working tree, an object written) is answered without git as well.
TEST(CommitGraph, PagesReadTheStateAgainAfterEveryChangeAndOnlyThen) {
  TestRepo repo;
  RandomHistory history(repo, 7);
  history.grow(400);
  history.random_refs(4, 3, 1, 2);
  repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
  repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
  testing::TempDir outside;
  const std::string linked = outside.str() + "/linked";
  // The worktree gets a branch of its own, wt, and lies outside the main one. Its HEAD differs
  // from the main HEAD, while branches and objects are shared.
  repo.git({"worktree", "add", "-q", "-b", "wt", linked, history[history.size() - 5]});
  // The common folder of both worktrees. The steps that write or remove shallow, grafts and
  // commit-graph files by hand do it here.
  const fs::path git_dir = repo.path() / ".git";

  // Commits at a fixed time, so that no date's wording moves on while the test runs.
  auto commit_in = [&](const std::string& where, const std::string& message) {
    const std::string when = "@" + std::to_string(history.now() + 50) + " +0000";
    auto out =
        testing::run_command({"env", "GIT_AUTHOR_DATE=" + when, "GIT_COMMITTER_DATE=" + when, "git",
                              "-C", where, "commit", "-q", "--allow-empty", "-m", message});
    // ASSERT returns from the lambda alone, which therefore has to return void.
    ASSERT_EQ(out.exit_code, 0) << out.err;
  };
  // A change and whether the next page must have git read the state. reads is true unless a step
  // says otherwise; the exceptions are the two changes that leave the order's inputs alone.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool reads = true;  // the state changed: the next page has git read it
  };
  const std::vector<Step> steps = {
      {"a commit on the checked-out branch", [&] { commit_in(repo.str(), "on main"); }},
      {"a commit in the linked worktree", [&] { commit_in(linked, "on wt"); }},
      {"a branch made",
       [&] {
         repo.git({"branch", "made", history[100]});
       }},
      {"the branch moved",
       [&] {
         repo.git({"branch", "-f", "made", history[200]});
       }},
      {"a remote-tracking branch moved",
       [&] {
         repo.git({"update-ref", "refs/remotes/origin/r0", history[300]});
       }},
      {"the branch deleted",
       [&] {
         repo.git({"branch", "-D", "made"});
       }},
      {"every ref packed",
       [&] {
         // Packing moves the refs into one file without changing a name or a commit. The files the
         // state is read from do change, so a read is expected all the same.
         repo.git({"pack-refs", "--all"});
       }},
      {"a packed branch deleted (only packed-refs changes)",
       [&] {
         repo.git({"branch", "-D", "b1"});
       }},
      {"a packed branch moved",
       [&] {
         // The packed entry stays and a loose ref is written, which git prefers over it.
         repo.git({"branch", "-f", "b2", history[150]});
       }},
      {"packed again",
       [&] {
         repo.git({"pack-refs", "--all"});
       }},
      {"a tag",
       [&] {
         repo.git({"tag", "light", history[390]});
       }},
      {"an annotated tag",
       [&] {
         repo.git({"tag", "-a", "-m", "x", "ann", history[350]});
       }},
      {"a tag deleted",
       [&] {
         repo.git({"tag", "-d", "light"});
       }},
      {"HEAD detached",
       [&] {
         repo.git({"switch", "-q", "--detach", history[250]});
       }},
      {"HEAD switched to a branch",
       [&] {
         repo.git({"switch", "-q", "b0"});
       }},
      {"a file of the working tree", [&] { repo.write("notes.txt", "x\n"); }, false},
      {"an object written",
       [&] {
         // Adds a blob to the object store. No ref leads to it, so the order cannot depend on it.
         repo.git({"hash-object", "-w", "notes.txt"});
       },
       false},
      {"a commit-graph file written",
       [&] {
         repo.git({"commit-graph", "write", "--reachable"});
       }},
      {"a commit over the commit-graph file", [&] { commit_in(repo.str(), "over the file"); }},
      {"a commit in the linked worktree over it", [&] { commit_in(linked, "wt over the file"); }},
      {"a commit-graph chain written",
       [&] {
         // With --split the file becomes part of a chain in a folder of its own,
         // objects/info/commit-graphs, so a different place changes than in the steps before.
         repo.git({"commit-graph", "write", "--reachable", "--split"});
       }},
      {"the commit-graph files removed",
       [&] {
         // Both forms are removed, the single file and the folder of the chain; either one left
         // behind would still be read by git.
         fs::remove(git_dir / "objects/info/commit-graph");
         fs::remove_all(git_dir / "objects/info/commit-graphs");
       }},
      {"a replace ref",
       [&] {
         repo.git({"replace", "--graft", history[380], history[20]});
       }},
      {"the replace ref deleted",
       [&] {
         repo.git({"replace", "-d", history[380]});
       }},
      {"a shallow boundary",
       [&] { testing::write_file(git_dir / "shallow", history[300] + "\n"); }},
      {"the shallow boundary removed", [&] { fs::remove(git_dir / "shallow"); }},
      {"a graft",
       [&] {
         // A line of the grafts file names a commit and then its parents, so history[320] now has
         // history[30] as its single parent.
         testing::write_file(git_dir / "info/grafts", history[320] + " " + history[30] + "\n");
       }},
      {"the graft removed", [&] { fs::remove(git_dir / "info/grafts"); }},
  };

  // Every git run is written down, so the test sees a page that runs none.
  testing::GitInFront git;
  // Returns the runs logged since the last call and starts the log afresh, so an empty answer
  // means that git was not run in between.
  auto git_runs = [&git] { return git.take_log(); };
  // A worktree path with a cache of its own. The recheck of one hour is longer than the test
  // should take, so a further state read points to a noticed change and not to elapsed time.
  struct View {
    std::string path;
    GraphOrderCache orders{std::chrono::hours(1)};
  };
  View views[] = {{repo.str()}, {linked}};
  // Compares a kept page with a fresh walk of the same path. The fresh call gets no cache, so it
  // leaves the view's count of state reads alone.
  auto same_as_fresh = [](const View& view, const Expected<CommitGraph>& kept, std::uint64_t limit,
                          const std::string& what) {
    auto fresh = commit_graph_blocking(view.path, limit);
    ASSERT_TRUE(kept.has_value()) << what << ": " << kept.error();
    ASSERT_TRUE(fresh.has_value()) << what << ": " << fresh.error();
    EXPECT_EQ(answer_json(*kept), answer_json(*fresh)) << what << ", " << limit;
  };
  // The first page reads the folders to watch, the second watches them while git reads.
  for (View& view : views) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(commit_graph_blocking(view.path, 30, &view.orders));
    // From here on the count is compared relative to its value before each page, so both views
    // have to start with their watches in place.
    EXPECT_EQ(view.orders.state_reads(), 2u);
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].change();
    // The window changes with the step: 30, 60, 90, 120, then 30 again.
    const std::uint64_t limit = 30 * (1 + i % 4);
    // Each change is looked for from both worktrees, so a commit made in one must be noticed by
    // the cache of the other.
    for (View& view : views) {
      const std::string what = std::string(steps[i].what) + " (seen from " +
                               (view.path == linked ? "the linked worktree)" : "the main one)");
      const std::size_t reads = view.orders.state_reads();
      git_runs();
      auto after = commit_graph_blocking(view.path, limit, &view.orders);
      EXPECT_EQ(view.orders.state_reads(), reads + (steps[i].reads ? 1 : 0)) << what;
      same_as_fresh(view, after, limit, what);
      // Empties the log of the first page and of the fresh walk, so the check below sees the
      // second page's runs alone.
      git_runs();
      // Asks for 30 rows more than the page before, so the kept state has to serve a larger window
      // and not merely repeat an answer.
      auto again = commit_graph_blocking(view.path, limit + 30, &view.orders);
      EXPECT_EQ(git_runs(), "") << what << ": the page after it";
      // The expected count is the same as after the first page: the second page may not add a
      // read.
      EXPECT_EQ(view.orders.state_reads(), reads + (steps[i].reads ? 1 : 0)) << what;
      same_as_fresh(view, again, limit + 30, what);
    }
  }
}

// The decorations of the commits shown: a page after the refs or HEAD moved shows each commit's
// names as a fresh walk does, whether its fields were read again or kept from before the move,
// without and with a commit-graph file, and where the configuration chooses the refs git names.
TEST(CommitGraph, DecorationsFollowEveryMoveOfTheRefs) {
  struct Step {
    const char* what;
    std::function<void(TestRepo&, RandomHistory&)> change;
  };
  // Counts back from the last commit made: with 200 commits, back 0 is h[199] and back 3 is
  // h[196]. The result shifts once a step adds a commit.
  auto newest = [](RandomHistory& h, std::size_t back) { return h[h.size() - 1 - back]; };
  const std::vector<Step> steps = {
      {"several names on one commit",
       [&](TestRepo& repo, RandomHistory& h) {
         for (const char* ref : {"refs/heads/x", "refs/heads/y", "refs/remotes/origin/x"}) {
           repo.git({"update-ref", ref, newest(h, 3)});
         }
         repo.git({"tag", "-a", "-m", "x", "ann-x", newest(h, 3)});
         repo.git({"tag", "light-x", newest(h, 3)});
         // origin/HEAD becomes a symbolic ref to origin/x, so the later move of origin/x moves the
         // name origin/HEAD as well.
         repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/x"});
       }},
      {"one of them leaves it",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/y", newest(h, 5)});
       }},
      {"the remote-tracking branch moves, and its HEAD with it",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/remotes/origin/x", newest(h, 6)});
       }},
      {"an annotated tag moved",
       [&](TestRepo& repo, RandomHistory& h) {
         // -f replaces the tag with a new tag object on another commit, so the old commit has to
         // lose the name and the new one gain it.
         repo.git({"tag", "-f", "-a", "-m", "y", "ann-x", newest(h, 7)});
       }},
      {"a light tag deleted",
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"tag", "-d", "light-x"});
       }},
      {"a commit on the branch HEAD names",
       [](TestRepo& repo, RandomHistory& h) {
         // HEAD names main, so moving main by update-ref also changes the commit at which HEAD is
         // shown.
         repo.git({"update-ref", "refs/heads/main",
                   h.commit_on({h.index_of(repo.git({"rev-parse", "main"}).substr(0, 40))})});
       }},
      {"HEAD switched to a branch on another commit",
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"symbolic-ref", "HEAD", "refs/heads/x"});
       }},
      {"HEAD detached where it was",
       [](TestRepo& repo, RandomHistory&) {
         // HEAD now holds the commit of x and no longer the branch's name. The commits stay the
         // same and only the form of the decoration changes.
         repo.git({"update-ref", "--no-deref", "HEAD", "refs/heads/x"});
       }},
      {"the branch moves from under the detached HEAD",
       [&](TestRepo& repo, RandomHistory& h) {
         // Now HEAD keeps its commit while x leaves it, so the two names must be shown on
         // different commits.
         repo.git({"update-ref", "refs/heads/x", newest(h, 2)});
       }},
      {"HEAD back on main",
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
       }},
      {"a tag of a tag on a shown commit",
       [](TestRepo& repo, RandomHistory&) {
         // ann-x is an annotated tag, so outer reaches the commit through two tag objects and the
         // commit carries both names.
         repo.git({"tag", "-a", "-m", "o", "outer", "ann-x"});
       }},
      {"a branch moves beside it",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/y", newest(h, 1)});
       }},
      {"the configuration leaves the tags out",
       [&](TestRepo& repo, RandomHistory& h) {
         // The configuration changes together with a ref, so the next page has to follow the new
         // choice of names as well as the move.
         repo.git({"config", "log.excludeDecoration", "refs/tags/"});
         repo.git({"update-ref", "refs/heads/y", newest(h, 4)});
       }},
      {"and decorates with every ref",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"config", "--unset", "log.excludeDecoration"});
         repo.git({"config", "log.initialDecorationSet", "all"});
         // refs/other lies outside the branches, tags and remotes that git decorates with by
         // default, so z shows up only under the set "all".
         repo.git({"update-ref", "refs/other/z", newest(h, 2)});
         repo.git({"update-ref", "refs/heads/y", newest(h, 2)});
       }},
      {"the default again, a branch deleted",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"config", "--unset", "log.initialDecorationSet"});
         repo.git({"update-ref", "-d", "refs/other/z"});
         repo.git({"branch", "-D", "y"});
       }},
  };
  for (bool with_file : {false, true}) {
    TestRepo repo;
    RandomHistory history(repo, 5);
    history.grow(200);
    history.random_refs(3, 3, 1, 1);
    repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});
    // With the file, the first call meets a configuration that is set already.
    if (with_file) repo.git({"config", "log.excludeDecoration", "refs/remotes/"});
    GraphOrderCache orders;
    // Compared before any step, so a difference in the first pages is not blamed on a move of the
    // refs.
    for (std::uint64_t limit : {30, 60}) {
      auto kept = commit_graph_blocking(repo.str(), limit, &orders);
      auto fresh = commit_graph_blocking(repo.str(), limit);
      ASSERT_TRUE(kept.has_value() && fresh.has_value());
      ASSERT_EQ(answer_json(*kept), answer_json(*fresh)) << "the first calls, " << limit;
    }
    // Removed after the first calls, so the cache has met the commits under one choice of names
    // and must show them under the default one.
    if (with_file) repo.git({"config", "--unset", "log.excludeDecoration"});
    for (const auto& step : steps) {
      step.change(repo, history);
      // 400 is beyond the 200 commits grown, so the last window also covers commits that the two
      // small ones leave out.
      for (std::uint64_t limit : {30, 60, 400}) {
        auto kept = commit_graph_blocking(repo.str(), limit, &orders);
        auto fresh = commit_graph_blocking(repo.str(), limit);
        ASSERT_TRUE(kept.has_value()) << step.what << ": " << kept.error();
        ASSERT_TRUE(fresh.has_value()) << step.what << ": " << fresh.error();
        ASSERT_EQ(answer_json(*kept), answer_json(*fresh))
            << (with_file ? "with" : "without") << " a commit-graph file, " << step.what << ", "
            << limit;
      }
    }
  }
}

// New commits on the newest line, with a commit-graph file: where the kept start shows the commit
// they stand on first, the graph puts them before it without a walk. So does a branch or a
// remote-tracking branch made, moved or deleted where git's starts stay as they were (on a commit
// with a child, or on one a branch names before and after); every other move walks again. Each
// page after a move equals a fresh walk, without and with the file.
TEST(CommitGraph, NewCommitsOnTheNewestLineGoBeforeTheKeptStart) {
  // One change, run on the state the earlier steps left. walks says whether git has to order the
  // start again, and is checked in the run with a commit-graph file.
  struct Step {
    const char* what;
    std::function<void(TestRepo&, RandomHistory&)> change;
    bool walks;  // with the file: git orders the start again
  };
  // Takes any revision git understands, such as main~3, and not just a ref; the cut drops the
  // newline.
  auto tip = [](TestRepo& repo, const std::string& ref) {
    return repo.git({"rev-parse", ref}).substr(0, 40);
  };
  // Makes a commit on the ref's tip, dated ahead seconds after now(), or before it when ahead is
  // negative. The ref stays where it is until the caller moves it.
  auto on = [&](TestRepo& repo, RandomHistory& h, const std::string& ref, std::int64_t ahead) {
    return h.commit_on({h.index_of(tip(repo, ref))}, h.now() + ahead);
  };
  const std::vector<Step> steps = {
      {"a commit on the newest branch",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 100)});
       },
       false},
      {"three more at once",
       [&](TestRepo& repo, RandomHistory& h) {
         std::string at = tip(repo, "main");
         // The three commits form a chain, with an offset that rises by a second at each, and main
         // moves once after the last.
         for (int i = 0; i < 3; ++i) at = h.commit_on({h.index_of(at)}, h.now() + 200 + i);
         repo.git({"update-ref", "refs/heads/main", at});
       },
       false},
      {"a new branch on a commit below the tips",
       [&](TestRepo& repo, RandomHistory&) {
         // main~3 already has a child in the graph, so the new branch is not a tip and leaves the
         // kept order valid.
         repo.git({"update-ref", "refs/heads/below", tip(repo, "main~3")});
       },
       false},
      {"a new remote-tracking branch and a branch below the tips, at once",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"update-ref", "refs/remotes/origin/below", tip(repo, "main~5")});
         repo.git({"update-ref", "refs/heads/b1-below", tip(repo, "b1~1")});
       },
       false},
      {"a new tag below the tips",
       [&](TestRepo& repo, RandomHistory&) {
         // Like the branch steps before it, this names a commit below the tips, but for a tag a
         // walk is expected.
         repo.git({"tag", "below-tag", tip(repo, "main~4")});
       },
       true},
      {"a new branch below the tips and one moved below them",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"update-ref", "refs/heads/below-2", tip(repo, "main~2")});
         repo.git({"update-ref", "refs/heads/below", tip(repo, "main~6")});
       },
       false},
      {"a branch below the tips deleted",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"branch", "-D", "below-2"});
       },
       false},
      {"a new branch where HEAD is (named after the branch there)",
       [&](TestRepo& repo, RandomHistory&) {
         // main-copy sorts after main, so the shared tip keeps its first place among the starts
         // and a repeat there changes nothing.
         repo.git({"update-ref", "refs/heads/main-copy", tip(repo, "main")});
       },
       false},
      {"and deleted again",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"branch", "-D", "main-copy"});
       },
       false},
      {"a new branch where HEAD is, named before every other (git is given that tip first)",
       [&](TestRepo& repo, RandomHistory&) {
         // a-first sorts before the other branches and gives main's tip an earlier place among the
         // starts. That place settles ties between equal times, so the order is asked of git
         // again.
         repo.git({"update-ref", "refs/heads/a-first", tip(repo, "main")});
       },
       true},
      {"a new commit only a remote-tracking branch names",
       [&](TestRepo& repo, RandomHistory& h) {
         // The commit stands on main~1, beside main's tip and not on top of it, so it is a new tip
         // that cannot simply go before the kept start.
         repo.git({"update-ref", "refs/remotes/origin/alone",
                   h.commit_on({h.index_of(tip(repo, "main~1"))}, h.now() + 150)});
       },
       true},
      {"a new branch on that tip (git is given it among the branches now)",
       [&](TestRepo& repo, RandomHistory&) {
         // The commit was given to git among the remote-tracking refs; through the new branch it
         // comes earlier, among the branches.
         repo.git({"update-ref", "refs/heads/alone", tip(repo, "origin/alone")});
       },
       true},
      {"and a second remote-tracking branch on it",
       [&](TestRepo& repo, RandomHistory&) {
         // alone means the branch by now. The commit is already given through that branch, so one
         // more remote-tracking name does not move its first place.
         repo.git({"update-ref", "refs/remotes/origin/alone-2", tip(repo, "alone")});
       },
       false},
      {"a remote-tracking branch at it (a new line of the refs)",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"update-ref", "refs/remotes/origin/main", tip(repo, "main")});
       },
       false},
      {"a commit on the branch beside it",
       [&](TestRepo& repo, RandomHistory& h) {
         // origin/main stays on the previous commit, which now has a child and is no longer a tip.
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 300)});
       },
       false},
      {"the remote-tracking branch fast-forwarded to it",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"update-ref", "refs/remotes/origin/main", tip(repo, "main")});
       },
       false},
      {"a commit on an older branch",
       [&](TestRepo& repo, RandomHistory& h) {
         // The new commit stands on b1's tip, which is not the commit the kept start shows first,
         // so git has to order again.
         repo.git({"update-ref", "refs/heads/b1", on(repo, h, "b1", 400)});
       },
       true},
      {"a commit on main, which no longer is the newest",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 350)});
       },
       true},
      {"a commit on b1, the newest again",
       [&](TestRepo& repo, RandomHistory& h) {
         // This time b1's tip is the commit shown first, so the new one can be put before it
         // without a walk.
         repo.git({"update-ref", "refs/heads/b1", on(repo, h, "b1", 500)});
       },
       false},
      {"a merge on it",
       [&](TestRepo& repo, RandomHistory& h) {
         // The merge has main's tip as its second parent, so a former tip gains a child and more
         // changes than the first row.
         repo.git({"update-ref", "refs/heads/b1",
                   h.commit_on({h.index_of(tip(repo, "b1")), h.index_of(tip(repo, "main"))},
                               h.now() + 600)});
       },
       true},
      {"a commit dated before the one it stands on",
       [&](TestRepo& repo, RandomHistory& h) {
         // Dated before its parent, the commit is not sure to come first among the tips although
         // it stands on the newest line.
         repo.git({"update-ref", "refs/heads/b1", on(repo, h, "b1", -1000)});
       },
       true},
      {"a commit of the same second as the one it stands on",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 700)});
         // Main moves twice before the next page, so the kept start meets two new commits at once,
         // the second made with no time added.
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 0)});
       },
       true},
      {"a tag on the newest commit, then a commit on it",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"tag", "-a", "-m", "t", "at-tip", tip(repo, "main")});
         // The page between the tag and the commit goes through a separate cache. The cache under
         // test does not see the tag by itself; it meets the tag and the commit together.
         GraphOrderCache probe;
         ASSERT_TRUE(commit_graph_blocking(repo.str(), 30, &probe));
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 800)});
       },
       true},
      {"a commit on it",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 900)});
       },
       false},
      {"the branch rewritten: reset, then amended",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", "main~2"});
         // After the reset, main~1 is the parent of the new tip. A commit made on it replaces that
         // tip, as an amend does.
         repo.git({"update-ref", "refs/heads/main",
                   h.commit_on({h.index_of(tip(repo, "main~1"))}, h.now() + 1000)});
       },
       true},
      {"a commit after the rewrite",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 1100)});
       },
       false},
      {"a branch deleted",
       [&](TestRepo& repo, RandomHistory&) {
         repo.git({"branch", "-D", "b0"});
       },
       true},
      {"a commit after that",
       [&](TestRepo& repo, RandomHistory& h) {
         repo.git({"update-ref", "refs/heads/main", on(repo, h, "main", 1200)});
       },
       false},
      {"two new tips of the same second",
       [&](TestRepo& repo, RandomHistory& h) {
         const int base = h.index_of(tip(repo, "main~1"));
         const std::int64_t when = h.now() + 1300;
         // Two children of one commit with the same second. Their times tie, so the names decide:
         // same-y is given to git before same-z.
         repo.git({"update-ref", "refs/heads/same-y", h.commit_on({base}, when)});
         repo.git({"update-ref", "refs/heads/same-z", h.commit_on({base}, when)});
       },
       true},
      {"a branch on the one git is given second, named before both: git is given it first now",
       [&](TestRepo& repo, RandomHistory&) {
         // same-a sorts before same-y but names same-z's commit. That commit is now given first,
         // and the tie between the two tips turns round.
         repo.git({"update-ref", "refs/heads/same-a", tip(repo, "same-z")});
       },
       true},
  };
  for (bool with_file : {false, true}) {
    TestRepo repo;
    RandomHistory history(repo, 9);
    history.grow(300);
    history.random_refs(3, 3, 1, 1);
    // A commit 50 seconds after now() on the last one grown puts main on the newest line, which
    // the first steps rely on.
    repo.git({"update-ref", "refs/heads/main",
              history.commit_on({static_cast<int>(history.size()) - 1}, history.now() + 50)});
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
    // Written before the steps, so the commits they add are not in the file.
    if (with_file) repo.git({"commit-graph", "write", "--reachable"});

    testing::GitInFront git;
    auto walked = [&git] { return git.take_log().find("--topo-order") != std::string::npos; };
    GraphOrderCache orders;
    // Gives the cache its kept start before the first step, which expects an answer without a
    // walk.
    ASSERT_TRUE(commit_graph_blocking(repo.str(), 30, &orders));
    for (const auto& step : steps) {
      step.change(repo, history);
      // Empties the log of anything the change ran.
      walked();
      bool did_walk = false;
      for (std::uint64_t limit : {30, 60, 400}) {
        auto kept = commit_graph_blocking(repo.str(), limit, &orders);
        // Taken before the fresh call, and with walked() on the left so that the log is emptied
        // even when a walk was already seen.
        did_walk = walked() || did_walk;
        auto fresh = commit_graph_blocking(repo.str(), limit);
        ASSERT_TRUE(kept.has_value()) << step.what << ": " << kept.error();
        ASSERT_TRUE(fresh.has_value()) << step.what << ": " << fresh.error();
        ASSERT_EQ(answer_json(*kept), answer_json(*fresh))
            << (with_file ? "with" : "without") << " a commit-graph file, " << step.what << ", "
            << limit;
        walked();
        // The expectation covers the first window alone. The larger ones may reach past the kept
        // start and need git for other reasons than the step.
        if (limit == 30 && with_file) {
          EXPECT_EQ(did_walk, step.walks) << step.what;
        }
      }
    }
  }
}

// A folder of a working tree opened as the repository, which then becomes a repository of its
// own: the next page shows that repository, as git would, though nothing the old one's watch
// covers changed.
TEST(CommitGraph, AFolderThatBecomesARepositoryOfItsOwnShowsThatOne) {
  TestRepo repo;
  RandomHistory history(repo, 4);
  history.grow(60);
  repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
  // A plain folder at first: git run there finds the repository in the folder above.
  const fs::path sub = repo.path() / "sub";
  fs::create_directories(sub);
  GraphOrderCache orders(std::chrono::hours(1));
  for (int i = 0; i < 3; ++i) {
    auto page = commit_graph_blocking(sub.string(), 30, &orders);
    ASSERT_TRUE(page.has_value()) << page.error();
    // More than one commit shows that the outer history is meant; the inner repository made below
    // has exactly one.
    EXPECT_GT(page->commits.size(), 1u);
  }
  // Three pages but two reads: the third is answered under the watch that the second set up.
  EXPECT_EQ(orders.state_reads(), 2u);
  // Creates sub/.git, at which git's search for a repository from sub now stops. Nothing in the
  // outer repository's refs changes.
  auto made = testing::run_command({"git", "init", "-q", "-b", "main", sub.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto committed = testing::run_command(
      {"env", "GIT_AUTHOR_DATE=@1600000000 +0000", "GIT_COMMITTER_DATE=@1600000000 +0000", "git",
       "-C", sub.string(), "commit", "-q", "--allow-empty", "-m", "inner"});
  ASSERT_EQ(committed.exit_code, 0) << committed.err;
  auto page = commit_graph_blocking(sub.string(), 30, &orders);
  auto fresh = commit_graph_blocking(sub.string(), 30);
  ASSERT_TRUE(page.has_value() && fresh.has_value());
  EXPECT_EQ(answer_json(*page), answer_json(*fresh));
  ASSERT_EQ(page->commits.size(), 1u);
  EXPECT_EQ(page->commits[0].message, "inner");
  // One read more than before: the page noticed that the folder belongs to another repository. The
  // fresh call has no cache and is not counted.
  EXPECT_EQ(orders.state_reads(), 3u);
}

// Without a watch (the refs are spread over more folders than a watch takes) or with a recheck
// that is always due, git reads the state at every page, and the pages still follow every change.
TEST(CommitGraph, PagesReadTheStateEveryTimeWithoutAWatchOrOnceTheRecheckIsDue) {
  // A way to be without a usable watch: either the folders exceed the limit, or the recheck time
  // of zero has passed at each page.
  struct Case {
    const char* what;
    bool many_folders;
    std::chrono::milliseconds recheck;
  };
  const Case cases[] = {
      {"too many folders to watch", true, std::chrono::hours(1)},
      {"the recheck is always due", false, std::chrono::milliseconds(0)},
  };
  for (const Case& c : cases) {
    TestRepo repo;
    RandomHistory history(repo, 2);
    history.grow(120);
    history.random_refs(2, 1, 0, 1);
    repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
    if (c.many_folders) {
      // The <= makes one folder more than the limit, so the watch is refused whatever other
      // folders are counted. They hold no refs, so the graph is unaffected.
      for (std::size_t i = 0; i <= GraphOrderCache::kMaxWatchedFolders; ++i) {
        fs::create_directories(repo.path() / ".git/refs/heads/empty" / std::to_string(i));
      }
    }
    GraphOrderCache orders(c.recheck);
    // The first two entries change nothing, which shows that the state is read even then. The
    // later ones move a branch before and after a commit-graph file is written.
    const std::function<void()> changes[] = {
        [] {},
        [] {},
        [&] {
          repo.git({"branch", "-f", "b0", history[60]});
        },
        [&] {
          repo.git({"commit-graph", "write", "--reachable"});
        },
        [&] {
          repo.git({"branch", "-f", "b0", history[10]});
        },
    };
    std::size_t pages = 0;
    for (const auto& change : changes) {
      change();
      // pages counts those done so far, so the windows go 30, 60, 30, 60, 30.
      const std::uint64_t limit = 30 * (1 + pages % 2);
      auto kept = commit_graph_blocking(repo.str(), limit, &orders);
      auto fresh = commit_graph_blocking(repo.str(), limit);
      ASSERT_TRUE(kept.has_value() && fresh.has_value()) << c.what;
      EXPECT_EQ(answer_json(*kept), answer_json(*fresh)) << c.what << ", " << limit;
      // The increment comes first, so the count must equal the number of pages including this one:
      // one read for each, whether or not anything changed.
      EXPECT_EQ(orders.state_reads(), ++pages) << c.what;
    }
  }
}

}  // namespace
}  // namespace quarvel
