/*
 * Holds a commit history in flat arrays indexed by a small integer id and derives git's
 * topological order from them. Each rev-list line is cut into a time, a hash and parents, and the
 * hashes are interned: decoded to binary, looked up in an open-addressing table and given the next
 * id when new. A commit first met as a parent has a placeholder entry until its own line comes.
 * Ordering reads the arrays without changing them, so the lines have to be added first.
 */
#include "git/log_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarvel {
namespace {

constexpr CommitDag::Id kEmpty = UINT32_MAX;

// Each byte's value as a lower-case hex digit, or kNotHex. Every commit of a walk and each of its
// parents is decoded: a look-up in a table, without a branch per digit.
constexpr unsigned char kNotHex = 0xFF;
constexpr std::array<unsigned char, 256> kHexValues = [] {
  std::array<unsigned char, 256> values{};
  values.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<unsigned char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<unsigned char>(c - 'a' + 10);
  return values;
}();

// The binary form of a lower-case hex hash into out (hex.size() / 2 bytes); false when not hex.
bool decode_hex(std::string_view hex, unsigned char* out) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  unsigned char seen = 0;  // the values' bits together: kNotHex among them leaves the high bit set
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const unsigned char hi = kHexValues[static_cast<unsigned char>(hex[i])];
    const unsigned char lo = kHexValues[static_cast<unsigned char>(hex[i + 1])];
    seen |= hi | lo;
    // For "a3" hi is 10 and lo is 3, which gives 0xA3. A kNotHex digit leaves a wrong byte here,
    // and the test after the loop refuses the hash.
    out[i / 2] = static_cast<unsigned char>((hi << 4) | (lo & 0x0F));
  }
  return (seen & 0x80) == 0;
}

}  // namespace

std::optional<std::int64_t> parse_commit_time(std::string_view text) {
  // Eighteen digits reach at most 10^18 - 1, below the int64 limit of about 9.22 * 10^18, so the
  // sum needs no overflow check.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::size_t CommitDag::slot_of(const unsigned char* raw) const {
  // Hashes are uniform already: their first bytes are a good enough spread.
  std::uint64_t h = 0;
  std::memcpy(&h, raw, std::min<std::size_t>(width_, sizeof h));
  // The mask stands in for a modulo, which holds only while the table's size is a power of two:
  // 1024 at first, then doubled.
  return static_cast<std::size_t>(h) & (index_.size() - 1);
}

// Places the ids anew from the stored hashes; the old table is used for its size alone. No hashes
// are compared, as different ids have different ones.
void CommitDag::grow_index() {
  std::vector<Id> old = std::move(index_);
  index_.assign(std::max<std::size_t>(1024, old.size() * 2), kEmpty);
  for (Id id = 0; id < times_.size(); ++id) {
    std::size_t slot = slot_of(reinterpret_cast<const unsigned char*>(raw_.data()) + id * width_);
    while (index_[slot] != kEmpty) slot = (slot + 1) & (index_.size() - 1);
    index_[slot] = id;
  }
}

std::optional<CommitDag::Id> CommitDag::find(std::string_view hash) const {
  // With an empty index the mask would be all ones and the probe would read outside the table. The
  // length check also keeps the decoded hash within raw.
  if (width_ == 0 || hash.size() != width_ * 2 || index_.empty()) return std::nullopt;
  unsigned char raw[64];
  if (!decode_hex(hash, raw)) return std::nullopt;
  // An unknown hash ends at a free slot, and there is one: intern keeps at least half of the table
  // free.
  for (std::size_t slot = slot_of(raw);; slot = (slot + 1) & (index_.size() - 1)) {
    const Id id = index_[slot];
    if (id == kEmpty) return std::nullopt;
    if (std::memcmp(raw_.data() + id * width_, raw, width_) == 0) return id;
  }
}

std::string CommitDag::hash(Id id) const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(width_ * 2, '0');
  for (std::size_t i = 0; i < width_; ++i) {
    const auto byte = static_cast<unsigned char>(raw_[id * width_ + i]);
    hex[2 * i] = kDigits[byte >> 4];
    hex[2 * i + 1] = kDigits[byte & 15];
  }
  return hex;
}

std::optional<CommitDag::Id> CommitDag::intern(std::string_view hash) {
  if (width_ == 0) {
    if (hash.size() != 40 && hash.size() != 64) return std::nullopt;
    width_ = hash.size() / 2;
  }
  if (hash.size() != width_ * 2) return std::nullopt;
  unsigned char raw[64];
  if (!decode_hex(hash, raw)) return std::nullopt;
  // Grows before the slot is computed, since a new size changes it. With 512 hashes held, the next
  // call asks for 1026 of 1024 slots and doubles the table.
  if ((times_.size() + 1) * 2 > index_.size()) grow_index();
  std::size_t slot = slot_of(raw);
  for (; index_[slot] != kEmpty; slot = (slot + 1) & (index_.size() - 1)) {
    const Id id = index_[slot];
    if (std::memcmp(raw_.data() + id * width_, raw, width_) == 0) return id;
  }
  if (times_.size() >= kEmpty - 1) return std::nullopt;
  const Id id = static_cast<Id>(times_.size());
  // The per-commit arrays grow together, so one id indexes them all; the parent count stays
  // kUndefined until add_line fills it in.
  raw_.append(reinterpret_cast<const char*>(raw), width_);
  times_.push_back(0);
  first_parent_.push_back(0);
  parent_count_.push_back(kUndefined);
  ++undefined_;
  index_[slot] = id;
  return id;
}

bool CommitDag::read_rev_list(std::string_view text, std::vector<Id>* listed) {
  std::vector<std::string_view> parents;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 and a last line without a newline would be
    // read for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // "<time> <hash> <parent> <parent>...": single spaces, as rev-list prints them.
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    const auto time = parse_commit_time(line.substr(0, space));
    if (!time) return false;
    line.remove_prefix(space + 1);
    space = line.find(' ');
    const std::string_view hash = line.substr(0, space);
    parents.clear();
    while (space != std::string_view::npos) {
      line.remove_prefix(space + 1);
      space = line.find(' ');
      parents.push_back(line.substr(0, space));
    }
    if (!add(*time, hash, parents, listed)) return false;
  }
  return true;
}

template <class Hash>
bool CommitDag::add_line(std::int64_t time, std::string_view hash, std::span<const Hash> parents,
                         std::vector<Id>* listed) {
  const auto id = intern(hash);
  if (!id) return false;
  // Parents are appended to the shared array before the line is known to be good. Cutting back to
  // this mark drops them on a bad parent or a repeated commit; hashes interned meanwhile stay
  // named.
  const std::size_t first = parent_ids_.size();
  for (std::string_view parent : parents) {
    const auto parent_id = intern(parent);
    if (!parent_id) {
      parent_ids_.resize(first);
      return false;
    }
    parent_ids_.push_back(*parent_id);
  }
  // Comes before the repeat check, so a commit whose line is read again is listed again.
  if (listed != nullptr) listed->push_back(*id);
  if (parent_count_[*id] != kUndefined) {
    parent_ids_.resize(first);  // a commit that has its line keeps it
    return true;
  }
  times_[*id] = time;
  first_parent_[*id] = static_cast<std::uint32_t>(first);
  parent_count_[*id] = static_cast<std::uint32_t>(parents.size());
  --undefined_;
  return true;
}

bool CommitDag::add(std::int64_t time, std::string_view hash,
                    std::span<const std::string_view> parents, std::vector<Id>* listed) {
  return add_line(time, hash, parents, listed);
}

bool CommitDag::add(std::int64_t time, std::string_view hash, std::span<const std::string> parents,
                    std::vector<Id>* listed) {
  return add_line(time, hash, parents, listed);
}

std::size_t CommitDag::memory_bytes() const {
  return raw_.capacity() + times_.capacity() * sizeof(std::int64_t) +
         (first_parent_.capacity() + parent_count_.capacity() + parent_ids_.capacity() +
          index_.capacity()) *
             sizeof(std::uint32_t);
}

void CommitDag::shrink() {
  raw_.shrink_to_fit();
  times_.shrink_to_fit();
  first_parent_.shrink_to_fit();
  parent_count_.shrink_to_fit();
  parent_ids_.shrink_to_fit();
}

std::optional<std::vector<CommitDag::Id>> topo_order(const CommitDag& dag,
                                                     const std::vector<CommitDag::Id>& starts,
                                                     std::vector<CommitDag::Id>* tips) {
  using Id = CommitDag::Id;
  const std::size_t n = dag.size();
  // Each start once, at its first place, then newest first; equal times keep their places.
  std::vector<char> seen(n, 0);
  std::vector<Id> sorted;
  sorted.reserve(starts.size());
  for (Id start : starts) {
    if (start >= n) return std::nullopt;
    if (seen[start]) continue;
    seen[start] = 1;
    sorted.push_back(start);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&dag](Id a, Id b) { return dag.time(a) > dag.time(b); });

  // Everything the starts reach, and how many reached children each commit has (a parent named
  // twice by one commit counts twice, as it is given back twice).
  std::vector<std::uint32_t> children(n, 0);
  // A commit is marked seen when it is pushed, so it is popped once and reached counts distinct
  // commits.
  std::vector<Id> stack(sorted.begin(), sorted.end());
  std::size_t reached = 0;
  while (!stack.empty()) {
    const Id id = stack.back();
    stack.pop_back();
    ++reached;
    if (!dag.has_line(id)) return std::nullopt;
    for (Id parent : dag.parents(id)) {
      ++children[parent];
      if (!seen[parent]) {
        seen[parent] = 1;
        stack.push_back(parent);
      }
    }
  }

  std::vector<Id> order;
  order.reserve(reached);
  // Pushed in reverse, so the newest tip lies on top and is taken first.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    if (children[*it] == 0) stack.push_back(*it);
  }
  if (tips != nullptr) tips->assign(stack.rbegin(), stack.rend());
  while (!stack.empty()) {
    const Id id = stack.back();
    stack.pop_back();
    order.push_back(id);
    for (Id parent : dag.parents(id)) {
      // The last parent pushed is taken first: when a merge frees both its parents, the second
      // parent's line is shown before the first's.
      if (--children[parent] == 0) stack.push_back(parent);
    }
  }
  // Commits of a loop keep a child count above zero and are not pushed. With a and b as each
  // other's parent, order holds 0 of 2 reached commits.
  if (order.size() != reached) return std::nullopt;  // a loop of parents
  return order;
}

}  // namespace quarvel
