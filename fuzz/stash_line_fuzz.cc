// One line of the stash list, and the branch named in a stash subject.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "git/commands/stashes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto entry = quarvel::parse_stash_line(line)) {
    (void)quarvel::stash_subject_branch(entry->message);
  }
  if (auto branch = quarvel::stash_subject_branch(line)) FUZZ_CHECK(branch->size() <= line.size());
  return 0;
}
