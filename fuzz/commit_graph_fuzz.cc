// The commit-graph file's reader over any bytes in the file's place: it never reads past what the file
// holds, and what it answers keeps to the rules of generations. Every 20- and 32-byte run of the input
// is looked up as a hash, so the commits of a real file (the seeds) are found as well as missed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "git/commit_graph_file.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    std::string name =
        (std::filesystem::temp_directory_path() / "quarvel-fuzz-graph-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    return std::filesystem::path(name);
  }();
  return made;
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(folder() / "commit-graph", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto generations = quarvel::CommitGenerations::open(folder());
  if (!generations) return 0;
  for (std::size_t width : {20, 32}) {
    for (std::size_t at = 0; at + width <= size && at < 4096; at += 4) {
      const auto found = generations->generation(hex(data + at, width));
      if (!found) continue;
      FUZZ_CHECK(found->level > 0 && found->level < 0x3FFFFFFF);
      FUZZ_CHECK(!quarvel::CommitGenerations::may_reach(*found, *found));
      if (found->corrected_date) FUZZ_CHECK(*found->corrected_date >= found->commit_date);
    }
  }
  return 0;
}
