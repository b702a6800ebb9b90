// The undo-history file: whatever the reader accepts, the writer writes back as a text the reader reads
// to the same entries, and writing those again gives the same text. The page's `entries` argument is
// read by the same rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "undo_history/entry.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The store hands the reader only valid UTF-8 (anything else is refused before it).
  if (!quarvel::is_valid_utf8(text)) return 0;
  auto entries = quarvel::read_history_text(text);
  if (!entries) {
    FUZZ_CHECK(!entries.error().empty());
    return 0;
  }
  FUZZ_CHECK(quarvel::check_undo_history_nesting(*entries));
  const std::string written = quarvel::history_file_text(*entries);
  auto again = quarvel::read_history_text(written);
  FUZZ_CHECK(again);
  FUZZ_CHECK(*again == *entries);
  FUZZ_CHECK(quarvel::history_file_text(*again) == written);
  // The same list as the page would send it.
  quarvel::Json as_argument;
  try {
    as_argument = quarvel::Json::parse(text);
  } catch (const quarvel::Json::exception&) {
    return 0;
  }
  auto decoded = quarvel::entries_from_json(as_argument);
  if (decoded) FUZZ_CHECK(quarvel::history_file_text(*decoded) == written);
  return 0;
}
