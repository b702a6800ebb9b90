// One line of the branch list: read or refused; a name read is never longer than the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "git/commands/branches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto branch = quarvel::parse_branch_line(line)) {
    FUZZ_CHECK(branch->name.size() <= line.size());
  }
  return 0;
}
