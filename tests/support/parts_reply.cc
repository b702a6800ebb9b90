/*
 * Rebuilds the full answer from a reply so that a test can compare it. Offsets and lengths count
 * UTF-16 units, so the reply is converted first, while its JSON head is parsed from the original
 * bytes. The parts are then joined in order, from the new text after the head or from the held
 * answer.
 */
#include "support/parts_reply.h"

#include "json/json_out.h"
#include "util/text.h"

namespace quarvel::testing {

std::u16string utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_code_point(utf8, i);
    // Above 0xFFFF a code point becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
    // gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::optional<ReadReply> read_reply(std::string_view reply, std::u16string_view held) {
  const std::u16string units = utf16(reply);
  // Without the leading mark the reply is itself the answer, even when empty.
  if (units.empty() || units.front() != u'\x01') return ReadReply{"", units};
  const std::size_t head_end = units.find(u'\n');
  if (head_end == std::u16string::npos) return std::nullopt;
  // The head is ASCII: its units are its bytes.
  const std::size_t head_bytes = reply.find('\n');
  // With exceptions off, bad JSON gives a value that is not an object, so the check below rejects
  // it.
  const Json head = Json::parse(reply.substr(1, head_bytes - 1), nullptr, false);
  if (!head.is_object() || !head.contains("id") || !head["id"].is_string() ||
      !head.contains("length") || !head["length"].is_number_unsigned() || !head.contains("parts") ||
      !head["parts"].is_array()) {
    return std::nullopt;
  }
  ReadReply out{head["id"].get<std::string>(), {}};
  std::size_t at = head_end + 1;
  for (const Json& part : head["parts"]) {
    // A number takes that many units of new text; a pair copies from the held answer. With
    // "abcdef" held, parts [2,[3,2]] and new text "XY" give "XYde".
    if (part.is_number_unsigned()) {
      const auto n = part.get<std::size_t>();
      if (at + n > units.size()) return std::nullopt;
      out.text.append(units, at, n);
      at += n;
    } else if (part.is_array() && part.size() == 2 && part[0].is_number_unsigned() &&
               part[1].is_number_unsigned()) {
      const auto from = part[0].get<std::size_t>();
      const auto n = part[1].get<std::size_t>();
      if (from + n > held.size()) return std::nullopt;
      out.text.append(held.substr(from, n));
    } else {
      return std::nullopt;
    }
  }
  if (at != units.size() || out.text.size() != head["length"].get<std::size_t>())
    return std::nullopt;
  return out;
}

}  // namespace quarvel::testing
