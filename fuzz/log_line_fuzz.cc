// The log format and the lanes drawn from it: any line is read or refused, and any list of commits
// read from lines gets one placement each.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "git/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<quarvel::LogEntry> entries;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (auto entry = quarvel::parse_log_line(line)) entries.push_back(std::move(*entry));
    (void)quarvel::split_decorations(line);
  }
  const auto placements = quarvel::assign_lanes(entries);
  FUZZ_CHECK(placements.size() == entries.size());
  (void)quarvel::layout_commit_graph(entries, false, {});
  return 0;
}
