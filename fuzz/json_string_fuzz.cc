// A text written as a JSON string: a JSON reader reads back the text with each invalid UTF-8
// sequence as U+FFFD, and the bytes are the ones the JSON library writes for that text (only what
// JSON requires is escaped).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "json/json_out.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string out;
  quarvel::append_json_string(out, text);
  const std::string decoded = quarvel::decode_utf8_lossy(text);
  FUZZ_CHECK(out == quarvel::Json(decoded).dump());
  FUZZ_CHECK(quarvel::Json::parse(out).get<std::string>() == decoded);
  return 0;
}
