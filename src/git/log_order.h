// The history behind the graph, kept between calls in a compact form: every commit the graph's walk
// reaches, with its parents and committer time, and git's topological order over it. With it a page
// of the graph is a slice of the kept order, and a new state of the refs whose commits are all known
// (or whose new commits are read on their own) gets its order without a walk of the whole history.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// A committer time as rev-list --timestamp (and the format's %ct) prints it: digits only; none for
// anything else.
std::optional<std::int64_t> parse_commit_time(std::string_view text);

class CommitDag {
 public:
  using Id = std::uint32_t;

  // The commit with this full hash (lower-case hex), if it has been named.
  std::optional<Id> find(std::string_view hash) const;
  std::size_t size() const { return times_.size(); }
  // True when every commit named (as a listed commit or a parent) has had its own line: the history
  // held is closed under parents.
  bool complete() const { return undefined_ == 0; }
  std::string hash(Id id) const;
  // Whether the commit has had its own line (else only its hash is known, as someone's parent).
  bool has_line(Id id) const { return parent_count_[id] != kUndefined; }
  std::int64_t time(Id id) const { return times_[id]; }
  // The parents in git's order; only for a commit that has had its line.
  std::span<const Id> parents(Id id) const {
    return {parent_ids_.data() + first_parent_[id], parent_count_[id]};
  }

  // Reads the lines of `git rev-list --parents --timestamp`: "<committer time> <hash> <parent>...".
  // A commit that already has its line keeps it. Appends each listed commit to `listed` when given.
  // False on a line not in that shape or a hash of another length than the others (the history may
  // then hold part of the text).
  bool read_rev_list(std::string_view text, std::vector<Id>* listed = nullptr);
  // One such line, its fields taken apart already. False for a hash that is not hex of the
  // width of the others.
  bool add(std::int64_t time, std::string_view hash, std::span<const std::string_view> parents,
           std::vector<Id>* listed = nullptr);
  bool add(std::int64_t time, std::string_view hash, std::span<const std::string> parents,
           std::vector<Id>* listed = nullptr);

  // The bytes held, roughly: what keeping this history costs.
  std::size_t memory_bytes() const;
  // Gives back the room the arrays grew into while reading.
  void shrink();

 private:
  static constexpr std::uint32_t kUndefined = UINT32_MAX;
  std::optional<Id> intern(std::string_view hash);  // none when the hash is not hex of our width
  template <class Hash>
  bool add_line(std::int64_t time, std::string_view hash, std::span<const Hash> parents,
                std::vector<Id>* listed);
  std::size_t slot_of(const unsigned char* raw) const;
  void grow_index();

  std::size_t width_ = 0;  // bytes of one binary hash (20 for SHA-1, 32 for SHA-256)
  std::string raw_;        // the binary hashes, width_ bytes each, by id
  std::vector<std::int64_t> times_;
  std::vector<std::uint32_t> first_parent_;
  std::vector<std::uint32_t> parent_count_;  // kUndefined until the commit's own line is read
  std::vector<Id> parent_ids_;
  std::vector<Id> index_;  // open addressing over the hashes; kEmpty marks a free slot
  std::size_t undefined_ = 0;
};

// git's topological order (`--topo-order`, the graph order) of every commit the starts reach, the
// starts given in the order git is given them (the commit of each ref of --branches, then --tags,
// then --remotes, each by ref name; repeats allowed). As git does it: the starts are ordered by
// committer time, newest first (equal times keep the given order, a repeat its first place); those
// that no other reached commit has as a parent are the tips, taken in that order; then one commit
// at a time is taken off a stack and shown, and each of its parents, in parent order, is pushed
// once all of its children have been shown. None when a start is unknown, a reached commit has no
// line of its own, or the parents form a loop. `tips`, when given, receives the tips: the starts
// that add commits (every other start is reached from one of them).
std::optional<std::vector<CommitDag::Id>> topo_order(const CommitDag& dag,
                                                     const std::vector<CommitDag::Id>& starts,
                                                     std::vector<CommitDag::Id>* tips = nullptr);

}  // namespace quarvel
