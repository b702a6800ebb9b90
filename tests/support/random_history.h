// Test support for the graph's order: histories made at random with fast-import.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/git_fixture.h"
#include "util/text.h"

namespace quarvel::testing {

// Histories made at random with fast-import: many lanes alive at once, merges and octopus merges,
// several roots, and committer times that often tie and sometimes run backwards (clock skew), which
// is where git's order among tips and parents is easiest to get wrong.
class RandomHistory {
 public:
  RandomHistory(const TestRepo& repo, unsigned seed) : repo_(repo), rng_(seed) {}

  // Adds `count` commits, each on one to three earlier ones (mostly recent ones), some of them roots.
  void grow(int count, int time_step = 1) {
    std::string stream;
    const int first = static_cast<int>(hashes_.size());
    for (int i = 0; i < count; ++i) {
      const int n = first + i;
      std::vector<int> parents;
      const int roll = pick(100);
      if (n > 0 && roll >= 3) {
        const int want = roll < 70 ? 1 : roll < 96 ? 2 : 3;
        for (int k = 0; k < want; ++k) {
          const int back = 1 + pick(std::min(n, k == 0 ? 6 : 40));
          const int parent = n - back;
          if (std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(parent);
        }
      }
      add_commit(stream, n, parents, next_time(time_step));
    }
    import(stream, first, count);
  }

  // A commit on the given commits (by index), newest of all unless `time` says otherwise.
  std::string commit_on(const std::vector<int>& parents, std::optional<std::int64_t> time = {}) {
    std::string stream;
    const int n = static_cast<int>(hashes_.size());
    add_commit(stream, n, parents, time ? *time : next_time(1));
    import(stream, n, 1);
    return hashes_.back();
  }

  std::size_t size() const { return hashes_.size(); }
  const std::string& operator[](std::size_t i) const { return hashes_[i]; }
  int index_of(const std::string& hash) const {
    for (std::size_t i = 0; i < hashes_.size(); ++i) {
      if (hashes_[i] == hash) return static_cast<int>(i);
    }
    return -1;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::int64_t now() const { return time_; }

  // Points refs at random commits: branches, light and annotated tags, remote-tracking branches.
  void random_refs(int branches, int tags, int annotated, int remotes) {
    std::string lines;
    for (int i = 0; i < branches; ++i)
      lines += "update refs/heads/b" + std::to_string(i) + " " + any() + "\n";
    for (int i = 0; i < tags; ++i)
      lines += "update refs/tags/t" + std::to_string(i) + " " + any() + "\n";
    for (int i = 0; i < remotes; ++i) {
      lines += "update refs/remotes/origin/r" + std::to_string(i) + " " + any() + "\n";
    }
    run_command({"git", "-C", repo_.str(), "update-ref", "--stdin"}, {}, lines);
    for (int i = 0; i < annotated; ++i) {
      repo_.git({"tag", "-a", "-m", "annotated", "a" + std::to_string(i), any()});
    }
  }
  std::string any() {
    return hashes_[static_cast<std::size_t>(pick(static_cast<int>(hashes_.size())))];
  }

 private:
  std::int64_t next_time(int step) {
    const int roll = pick(100);
    if (roll < 8) return time_ - pick(5000);  // skewed back
    if (roll < 40) return time_;              // the same second as the one before
    time_ += step;
    return time_;
  }

  void add_commit(std::string& stream, int n, const std::vector<int>& parents, std::int64_t time) {
    if (parents.empty()) stream += "reset refs/heads/scratch\n";
    const std::string message = "c" + std::to_string(n) + "\n";
    stream += "commit refs/heads/scratch\nmark :" + std::to_string(n + 1) + "\n";
    stream += "author A <a@example.com> " + std::to_string(time) + " +0000\n";
    stream += "committer C <c@example.com> " + std::to_string(time) + " +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message;
    for (std::size_t k = 0; k < parents.size(); ++k) {
      stream += (k == 0 ? "from " : "merge ") + mark_or_hash(parents[k]) + "\n";
    }
    stream += "\n";
  }
  std::string mark_or_hash(int n) const {
    return n < static_cast<int>(hashes_.size()) ? hashes_[static_cast<std::size_t>(n)]
                                                : ":" + std::to_string(n + 1);
  }

  void import(const std::string& stream, int first, int count) {
    TempDir marks;
    const std::string file = marks.str() + "/marks";
    auto out = run_command(
        {"git", "-C", repo_.str(), "fast-import", "--quiet", "--export-marks=" + file}, {}, stream);
    ASSERT_EQ(out.exit_code, 0) << out.err;
    std::vector<std::string> found(static_cast<std::size_t>(count));
    const std::string written = read_file(file);
    for (auto line : split_lines(written)) {
      const std::size_t space = line.find(' ');
      if (line.size() < 2 || line[0] != ':' || space == std::string_view::npos) {
        ADD_FAILURE() << "marks line: " << line;
        continue;
      }
      const int mark = std::stoi(std::string(line.substr(1, space - 1)));
      if (mark - 1 >= first)
        found[static_cast<std::size_t>(mark - 1 - first)] = line.substr(space + 1);
    }
    hashes_.insert(hashes_.end(), found.begin(), found.end());
    repo_.git({"update-ref", "-d", "refs/heads/scratch"});
  }

  const TestRepo& repo_;
  std::mt19937 rng_;
  std::vector<std::string> hashes_;
  std::int64_t time_ = 1'600'000'000;
};

}  // namespace quarvel::testing
