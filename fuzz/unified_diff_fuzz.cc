// A unified diff split at its "@@" lines, both ways of keeping line ends: every hunk starts with
// "@@", and no more text comes back than went in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "git/commands/diffs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view diff(reinterpret_cast<const char*>(data), size);
  for (auto ends : {quarvel::LineEnds::strip, quarvel::LineEnds::keep}) {
    const auto parsed = quarvel::parse_hunks(diff, ends);
    std::size_t total = parsed.header.size();
    for (const auto& hunk : parsed.hunks) {
      total += hunk.size();
      FUZZ_CHECK(hunk.starts_with("@@"));
    }
    FUZZ_CHECK(total <= diff.size());
  }
  return 0;
}
