#include "git/commit_graph_file.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/git_fixture.h"
#include "support/random_history.h"
#include "util/text.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::RandomHistory;
using testing::TestRepo;

// Every commit's generation as the definitions have it, from git's own parents and committer dates of
// every commit the branches reach.
std::map<std::string, CommitGenerations::Generation> generations_by_definition(
    const TestRepo& repo) {
  const std::string listed =
      repo.git({"rev-list", "--reverse", "--topo-order", "--parents", "--timestamp", "--branches"});
  std::map<std::string, CommitGenerations::Generation> generations;
  for (auto line : split_lines(listed)) {
    const auto words = split_white_space(line);
    if (words.size() < 2) continue;
    const std::uint64_t date = std::stoull(std::string(words[0]));
    CommitGenerations::Generation g{1, date, date};
    for (std::size_t i = 2; i < words.size(); ++i) {
      const auto& parent = generations.at(std::string(words[i]));
      g.level = std::max(g.level, parent.level + 1);
      g.corrected_date = std::max(*g.corrected_date, *parent.corrected_date + 1);
    }
    generations[std::string(words[1])] = g;
  }
  return generations;
}

fs::path objects_info(const TestRepo& repo) {
  return fs::path(std::string(
      trim(repo.git({"rev-parse", "--path-format=absolute", "--git-path", "objects/info"}))));
}

// The files git writes, in each form there is: one file, a chain of layers, levels only or with the
// corrected dates beside them (one of them too far past its commit's own date for the four bytes
// git keeps for most), and the longer hashes of a SHA-256 repository. Every commit in them reads its
// generation as the definitions give it; a commit made after the files were written reads as not
// known, and so does anything that is no commit of theirs.
TEST(CommitGenerations, ReadsEveryCommitsGenerationFromEachFormOfTheFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> init;  // git init's options
    std::function<void(TestRepo&, RandomHistory&)> write;
    bool corrected_dates;
  };
  const std::vector<Case> cases = {
      {"one file",
       {},
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"commit-graph", "write", "--reachable"});
       },
       true},
      {"one file, levels only",
       {},
       [](TestRepo& repo, RandomHistory&) {
         repo.git(
             {"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable"});
       },
       false},
      {"a chain of three layers",
       {},
       [](TestRepo& repo, RandomHistory& history) {
         for (int layer = 0; layer < 3; ++layer) {
           if (layer > 0) {
             history.grow(40);
             repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
           }
           repo.git({"commit-graph", "write", "--reachable", "--split=no-merge"});
         }
       },
       true},
      {"SHA-256",
       {"--object-format=sha256"},
       [](TestRepo& repo, RandomHistory&) {
         repo.git({"commit-graph", "write", "--reachable"});
       },
       true},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    if (!c.init.empty()) {
      std::vector<std::string> args = {"init", "-q", "-b", "main"};
      args.insert(args.end(), c.init.begin(), c.init.end());
      fs::remove_all(repo.path() / ".git");
      repo.git(args);
    }
    RandomHistory history(repo, 11);
    history.grow(300);
    repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
    // A commit dated 2065 and a child of it dated 1970: the child's corrected date is more than
    // 2^31 seconds past its own.
    const int far =
        history.index_of(history.commit_on({static_cast<int>(history.size()) / 2}, 3'000'000'000));
    repo.git({"update-ref", "refs/heads/side", history.commit_on({far}, 1)});
    c.write(repo, history);
    const std::string after = history.commit_on({static_cast<int>(history.size()) - 1});

    const auto generations = CommitGenerations::open(objects_info(repo));
    ASSERT_TRUE(generations.has_value()) << c.what;
    std::size_t checked = 0;
    for (auto [hash, expected] : generations_by_definition(repo)) {
      if (!c.corrected_dates) expected.corrected_date.reset();
      const auto read = generations->generation(hash);
      ASSERT_TRUE(read.has_value()) << c.what << ": " << hash;
      EXPECT_EQ(read->level, expected.level) << c.what << ": " << hash;
      EXPECT_EQ(read->corrected_date, expected.corrected_date) << c.what << ": " << hash;
      EXPECT_EQ(read->commit_date, expected.commit_date) << c.what << ": " << hash;
      ++checked;
    }
    EXPECT_GE(checked, 100u) << c.what;  // what the branches reach of the 300
    EXPECT_EQ(generations->generation(after), std::nullopt) << c.what << ": not in the files";
    const std::string tree = std::string(trim(repo.git({"rev-parse", "main^{tree}"})));
    EXPECT_EQ(generations->generation(tree), std::nullopt) << c.what << ": a tree";
    EXPECT_EQ(generations->generation("not a hash"), std::nullopt) << c.what;
    EXPECT_EQ(generations->generation(after.substr(0, 12)), std::nullopt) << c.what;
  }
}

// Which generations may reach which: only higher ones, in both numbers where both are known.
TEST(CommitGenerations, OnlyAHigherGenerationMayReachALowerOne) {
  using G = CommitGenerations::Generation;
  struct Case {
    G from, to;
    bool may;
  };
  const std::vector<Case> cases = {
      {{5, 100}, {4, 99}, true}, {{5, 100}, {5, 99}, false}, {{4, 100}, {5, 99}, false},
      {{5, 99}, {4, 99}, false}, {{5, 98}, {4, 99}, false},  {{5, {}}, {4, 99}, true},
      {{5, 100}, {4, {}}, true}, {{4, {}}, {4, {}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommitGenerations::may_reach(c.from, c.to), c.may)
        << c.from.level << "/" << c.from.corrected_date.value_or(0) << " to " << c.to.level << "/"
        << c.to.corrected_date.value_or(0);
  }
}

// Files that are not what they should be answer "not known" (or nothing at all), never a level read
// past what they hold: cut short, another format's header, a chunk table pointing past the end,
// a folder in the file's place, and no files.
TEST(CommitGenerations, FilesThatAreNotSoundAnswerNothing) {
  TestRepo repo;
  RandomHistory history(repo, 3);
  history.grow(200);
  repo.git({"update-ref", "refs/heads/main", history[history.size() - 1]});
  const fs::path info = objects_info(repo);
  const fs::path file = info / "commit-graph";
  EXPECT_FALSE(CommitGenerations::open(info).has_value()) << "no files";
  repo.git({"commit-graph", "write", "--reachable"});
  const std::string whole = testing::read_file(file);
  ASSERT_TRUE(CommitGenerations::open(info).has_value());

  auto write = [&](const std::string& bytes) {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  auto set_byte = [](std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"the header alone", whole.substr(0, 8)},
      {"cut in the middle", whole.substr(0, whole.size() / 2)},
      {"another signature", set_byte(whole, 0, 'X')},
      {"another version", set_byte(whole, 4, 2)},
      {"an unknown hash version", set_byte(whole, 5, 9)},
      {"a chunk beyond the end", set_byte(whole, 8 + 4, '\x7f')},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : broken) {
    write(bytes);
    const auto generations = CommitGenerations::open(info);
    if (!generations) continue;
    for (std::size_t i = 0; i < history.size(); ++i) {
      EXPECT_EQ(generations->generation(history[i]), std::nullopt) << what;
    }
  }
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_FALSE(CommitGenerations::open(info).has_value()) << "a folder";
  // A FIFO where the file or the chain belongs is passed over at once, never waited on.
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  fs::create_directories(info / "commit-graphs");
  ASSERT_EQ(::mkfifo((info / "commit-graphs" / "commit-graph-chain").c_str(), 0600), 0);
  EXPECT_FALSE(CommitGenerations::open(info).has_value()) << "FIFOs";
}

}  // namespace
}  // namespace quarvel
