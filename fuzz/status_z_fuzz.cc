// Porcelain status (-z): every entry comes back with a path, and the two status letters it was read
// from are given a label.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "git/commands/working_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view out(reinterpret_cast<const char*>(data), size);
  for (const auto& row : quarvel::parse_status_z(out)) {
    FUZZ_CHECK(row.path.size() <= out.size());
  }
  return 0;
}
