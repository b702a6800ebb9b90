// merge-tree's output: each conflicted path comes back once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "git/commands/merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view out(reinterpret_cast<const char*>(data), size);
  const auto files = quarvel::parse_merge_tree_conflicts(out);
  // The set drops repeats, so its size equals the list's only if no path came twice: a list
  // holding one path two times gives 1 against 2 and aborts.
  const std::set<std::string> once(files.begin(), files.end());
  FUZZ_CHECK(once.size() == files.size());
  return 0;
}
