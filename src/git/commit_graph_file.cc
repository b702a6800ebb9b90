#include "git/commit_graph_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "util/text.h"

namespace quarvel {
namespace {

// git's commit-graph format, version 1: an 8-byte header ("CGPH", the version, the hash version, the
// number of chunks, the number of base layers), then a table of the chunks (a 4-byte id and an
// 8-byte offset each, ended by an entry of id 0 at the end of the last chunk), then the chunks.
// Numbers are big-endian.
constexpr std::array<unsigned char, 4> kSignature = {'C', 'G', 'P', 'H'};
constexpr std::uint32_t kFanoutChunk = 0x4f494446;     // "OIDF": 256 running counts by first byte
constexpr std::uint32_t kHashesChunk = 0x4f49444c;     // "OIDL": the hashes, sorted
constexpr std::uint32_t kDataChunk = 0x43444154;       // "CDAT": tree, two parents, level and time
constexpr std::uint32_t kCorrectedChunk = 0x47444132;  // "GDA2": corrected dates past own
constexpr std::uint32_t kLargeCorrectedChunk = 0x47444f32;  // "GDO2": those of 31 bits or more
constexpr std::uint64_t kDataExtra = 16;          // a commit's data besides its tree's hash
constexpr std::uint32_t kLevelUnknown = 0;        // written before git kept levels
constexpr std::uint32_t kLevelMost = 0x3FFFFFFF;  // what git stores for this level and above
constexpr std::size_t kMostChunks = 64;
constexpr std::size_t kMostChainBytes = 1 << 20;

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint64_t be64(const unsigned char* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a lower-case hex hash of `bytes` bytes; none for anything else.
std::optional<std::array<unsigned char, 32>> hash_bytes(std::string_view hex, std::size_t bytes) {
  std::array<unsigned char, 32> raw{};
  if (bytes > raw.size() || hex.size() != 2 * bytes) return std::nullopt;
  for (std::size_t i = 0; i < bytes; ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    raw[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return raw;
}

std::optional<CommitGenerations::File> open_file(const std::filesystem::path& path) {
  auto reader = FileReader::open(path);
  if (!reader) return std::nullopt;
  unsigned char header[8];
  if (!reader->read_at(0, header) || std::memcmp(header, kSignature.data(), 4) != 0 ||
      header[4] != 1 || (header[5] != 1 && header[5] != 2) || header[6] > kMostChunks) {
    return std::nullopt;
  }
  CommitGenerations::File file(std::move(*reader));
  file.hash_bytes = header[5] == 1 ? 20 : 32;
  const std::size_t chunks = header[6];
  std::vector<unsigned char> table((chunks + 1) * 12);
  if (!file.reader.read_at(8, table)) return std::nullopt;
  // Each chunk ends where the next one in the file begins (the table's last entry marks the end).
  auto chunk = [&](std::uint32_t id) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    for (std::size_t i = 0; i < chunks; ++i) {
      if (be32(&table[i * 12]) != id) continue;
      const std::uint64_t at = be64(&table[i * 12 + 4]);
      std::optional<std::uint64_t> end;
      for (std::size_t k = 0; k <= chunks; ++k) {
        const std::uint64_t other = be64(&table[k * 12 + 4]);
        if (other > at && (!end || other < *end)) end = other;
      }
      if (!end || *end > file.reader.size()) return std::nullopt;
      return std::pair{at, *end - at};
    }
    return std::nullopt;
  };
  const auto fanout = chunk(kFanoutChunk);
  const auto hashes = chunk(kHashesChunk);
  const auto data = chunk(kDataChunk);
  if (!fanout || !hashes || !data || fanout->second != sizeof file.fanout) return std::nullopt;
  unsigned char counts[sizeof file.fanout];
  if (!file.reader.read_at(fanout->first, counts)) return std::nullopt;
  for (std::size_t i = 0; i < 256; ++i) {
    file.fanout[i] = be32(&counts[i * 4]);
    if (i > 0 && file.fanout[i] < file.fanout[i - 1]) return std::nullopt;
  }
  const std::uint64_t commits = file.fanout[255];
  if (hashes->second != commits * file.hash_bytes ||
      data->second != commits * (file.hash_bytes + kDataExtra)) {
    return std::nullopt;
  }
  file.hashes_at = hashes->first;
  file.data_at = data->first;
  if (const auto corrected = chunk(kCorrectedChunk);
      corrected && corrected->second == commits * 4) {
    file.corrected_at = corrected->first;
    if (const auto large = chunk(kLargeCorrectedChunk); large && large->second % 8 == 0) {
      file.large_corrected_at = large->first;
      file.large_corrected = large->second / 8;
    }
  }
  return file;
}

// The generation of the entry at `index` of one file; the corrected date only when `corrected`.
std::optional<CommitGenerations::Generation> generation_at(const CommitGenerations::File& file,
                                                           std::uint64_t index, bool corrected) {
  unsigned char packed[8];
  const std::uint64_t at =
      file.data_at + index * (file.hash_bytes + kDataExtra) + file.hash_bytes + 8;
  if (!file.reader.read_at(at, packed)) return std::nullopt;
  CommitGenerations::Generation generation;
  generation.level = be32(packed) >> 2;
  if (generation.level == kLevelUnknown || generation.level >= kLevelMost) return std::nullopt;
  generation.commit_date = (std::uint64_t{be32(packed) & 3} << 32) | be32(packed + 4);
  if (!corrected || !file.corrected_at) return generation;
  // The offset past the commit's own date; with its highest bit set, the place of a longer one.
  const std::uint64_t date = generation.commit_date;
  unsigned char offset[8];
  if (!file.reader.read_at(*file.corrected_at + index * 4, std::span(offset, 4))) {
    return std::nullopt;
  }
  std::uint64_t past = be32(offset);
  if (past & 0x80000000u) {
    const std::uint64_t large = past & 0x7fffffffu;
    if (large >= file.large_corrected ||
        !file.reader.read_at(file.large_corrected_at + large * 8, offset)) {
      return std::nullopt;
    }
    past = be64(offset);
  }
  generation.corrected_date = date + past;
  return generation;
}

// The generation of the commit in one file. Hashes spread evenly, so the commit's place among those of
// its first byte is guessed from its next bytes, and a run of entries around the guess is read at
// once: most commits are found with one read, the rest narrowed down by halves.
std::optional<CommitGenerations::Generation> find_in(const CommitGenerations::File& file,
                                                     const std::array<unsigned char, 32>& raw,
                                                     bool corrected) {
  constexpr std::uint64_t kRun = 128;
  const std::size_t width = file.hash_bytes;
  std::uint64_t low = raw[0] == 0 ? 0 : file.fanout[raw[0] - 1];
  std::uint64_t high = file.fanout[raw[0]];
  std::vector<unsigned char> run(kRun * width);
  for (int guesses = 0; low < high; ++guesses) {
    std::uint64_t from = low;
    if (high - low > kRun) {
      std::uint64_t middle = low + (high - low) / 2;
      if (guesses < 2) {
        const std::uint64_t next = be32(raw.data() + 1);
        middle = low + (((high - low) * next) >> 32);  // both below 2^32
      }
      from = std::clamp(middle, low + kRun / 2, high - kRun / 2) - kRun / 2;
    }
    const std::uint64_t count = std::min(kRun, high - from);
    const std::span<unsigned char> entries(run.data(), count * width);
    if (!file.reader.read_at(file.hashes_at + from * width, entries)) return std::nullopt;
    if (std::memcmp(raw.data(), run.data(), width) < 0) {
      high = from;
      continue;
    }
    if (std::memcmp(raw.data(), run.data() + (count - 1) * width, width) > 0) {
      low = from + count;
      continue;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      if (std::memcmp(raw.data(), run.data() + i * width, width) == 0)
        return generation_at(file, from + i, corrected);
    }
    return std::nullopt;  // between two entries of the run: not in this file
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommitGenerations> CommitGenerations::open(
    const std::filesystem::path& objects_info) {
  CommitGenerations generations;
  if (auto single = open_file(objects_info / "commit-graph")) {
    generations.files_.push_back(std::move(*single));
  }
  const std::filesystem::path layers = objects_info / "commit-graphs";
  const BoundedRead chain = read_regular_file(layers / "commit-graph-chain", kMostChainBytes, true);
  if (chain.outcome == BoundedRead::Outcome::ok) {
    for (std::string_view line : split_lines(chain.text)) {
      line = trim(line);
      if ((line.size() != 40 && line.size() != 64) || !hash_bytes(line, line.size() / 2)) continue;
      if (auto layer = open_file(layers / ("graph-" + std::string(line) + ".graph"))) {
        generations.files_.push_back(std::move(*layer));
      }
    }
  }
  if (generations.files_.empty()) return std::nullopt;
  // Corrected dates are compared only where every file holds them, as git does: a layer written
  // without them leaves the dates of the others unchecked against its commits.
  generations.corrected_dates_ =
      std::all_of(generations.files_.begin(), generations.files_.end(),
                  [](const File& file) { return file.corrected_at.has_value(); });
  return generations;
}

std::optional<CommitGenerations::Generation> CommitGenerations::generation(
    std::string_view hash) const {
  for (const File& file : files_) {
    const auto raw = hash_bytes(hash, file.hash_bytes);
    if (!raw) continue;
    if (const auto found = find_in(file, *raw, corrected_dates_)) return found;
  }
  return std::nullopt;
}

bool CommitGenerations::may_reach(const Generation& from, const Generation& to) {
  if (from.level <= to.level) return false;
  return !from.corrected_date || !to.corrected_date || *from.corrected_date > *to.corrected_date;
}

}  // namespace quarvel
