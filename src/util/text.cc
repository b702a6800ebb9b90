/*
 * Decodes, checks, trims and splits text, with one UTF-8 decoder, utf8_sequence, beneath the
 * functions that need code points. ASCII bytes often skip the decoder for speed, which is sound
 * because a byte below 0x80 is never part of a longer sequence. Functions that return string_view
 * point into the caller's text, so that text must outlive the result. Malformed input is never an
 * exception: it is replaced, reported as false or left in place, depending on the function.
 */
#include "util/text.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace quarvel {
namespace {

// Length of the valid UTF-8 sequence starting at i, or 0 when the bytes there are not one; in that
// case *bad is set to the length of the maximal invalid subpart (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* bad, char32_t* cp) {
  // i must be below s.size(), since the first byte is read unchecked.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    // Only the second byte has a narrower range. After E0 it excludes overlong forms and after ED
    // the surrogates U+D800 to U+DFFF; F0 and F4 below likewise exclude overlong forms and values
    // above U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  std::size_t j = 1;
  for (; j <= need; ++j) {
    if (i + j >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[i + j]);
    if (b < lo || b > hi) break;
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    value = (value << 6) | (b & 0x3F);
  }
  // j counts the bytes accepted. E2 82 followed by "A" stops at 2 where 3 were needed, so *bad
  // becomes 2 and the "A" is left for the next call.
  if (j == need + 1) {
    *cp = value;
    return j;
  }
  *bad = j;
  return 0;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path for runs of ASCII.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > i) {
      out.append(bytes.substr(i, run - i));
      i = run;
      continue;
    }
    std::size_t bad = 0;
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(bytes, i, &bad, &cp);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // These three bytes are U+FFFD in UTF-8. The output can therefore grow beyond the size
      // reserved above.
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // git's output is mostly ASCII (a large diff is megabytes of it): eight bytes at a time.
    if (bytes.size() - i >= 8) {
      std::uint64_t word;
      // memcpy allows any alignment. The mask tests the top bit of each byte, so byte order does
      // not matter.
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(bytes, i, &bad, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim(std::string_view text) {
  // Leading side: decode forwards.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t bad = 0;
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(text, start, &bad, &cp);
    // An invalid sequence counts as text and ends the trimming.
    if (n == 0 || !is_unicode_white_space(cp)) break;
    start += n;
  }
  // Trailing side: step back over continuation bytes to find each last code point.
  std::size_t end = text.size();
  while (end > start) {
    std::size_t begin = end - 1;
    // A sequence has at most four bytes, so the step back is limited to that and never passes
    // start.
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 &&
           end - begin < 4) {
      --begin;
    }
    std::size_t bad = 0;
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(text, begin, &bad, &cp);
    // The sequence must end exactly at end. For "a" and a stray 0x80, begin lands on "a" with n 1
    // against a distance of 2, so the stray byte stays.
    if (n != end - begin || !is_unicode_white_space(cp)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line;
    if (nl == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, nl - pos);
      // Removes one CR only, so "a\r\r\n" keeps the first.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = nl + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
  std::size_t bad = 0;
  char32_t cp = 0;
  const std::size_t n = utf8_sequence(text, i, &bad, &cp);
  if (n == 0) {
    // Moves one byte even if the invalid part is longer: a cut-off E2 82 reads as two U+FFFD here
    // but becomes one in decode_utf8_lossy.
    ++i;
    return 0xFFFD;
  }
  i += n;
  return cp;
}

std::vector<std::string_view> split_fields(std::string_view line, std::size_t max_fields) {
  std::vector<std::string_view> fields;
  for (;;) {
    // Searching stops when one field is left to fill, so a limit of 2 splits three fields into the
    // first and an unsplit rest. At least one field is returned, even for a limit of 0.
    const std::size_t sep =
        fields.size() + 1 < max_fields ? line.find(kFieldSeparator) : std::string_view::npos;
    fields.push_back(line.substr(0, sep));
    if (sep == std::string_view::npos) return fields;
    line.remove_prefix(sep + 1);
  }
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  std::size_t piece_start = 0;
  bool in_piece = false;
  while (i < text.size()) {
    // Kept because i moves past the character before it is judged; a piece must end in front of a
    // multi-byte space, not behind it.
    const std::size_t at = i;
    // Most text split here is ASCII (hashes, counts, names): its bytes need no decoding.
    const auto byte = static_cast<unsigned char>(text[i]);
    bool space = false;
    if (byte < 0x80) {
      space = (byte >= 0x09 && byte <= 0x0D) || byte == ' ';
      ++i;
    } else {
      space = is_unicode_white_space(next_code_point(text, i));
    }
    if (space && in_piece) {
      pieces.push_back(text.substr(piece_start, at - piece_start));
      in_piece = false;
    } else if (!space && !in_piece) {
      piece_start = at;
      in_piece = true;
    }
  }
  if (in_piece) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::uint32_t parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value stays far from overflow however long the text
    // is.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view sep) {
  // An empty sep matches at 0 and gives an empty first part and the whole text as the second.
  const std::size_t at = text.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  return std::make_pair(text.substr(0, at), text.substr(at + sep.size()));
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 characters fall outside A to Z and pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < text.size() && count < n) {
    // Takes one byte and then its continuation bytes, so a character is never cut: for C3 A9 62
    // and n 1 the result is the first two bytes. The bytes are not validated.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return text.substr(0, i);
}

}  // namespace quarvel
