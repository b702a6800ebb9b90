// NUL-separated name-status: every row read has a path taken from the output.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "git/commands/diffs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view out(reinterpret_cast<const char*>(data), size);
  for (const auto& row : quarvel::parse_name_status_z(out)) {
    FUZZ_CHECK(out.find(row.path) != std::string_view::npos);
    FUZZ_CHECK(!row.status.empty());
  }
  return 0;
}
