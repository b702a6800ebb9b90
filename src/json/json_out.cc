#include "json/json_out.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "json/json_text.h"
#include "util/text.h"

namespace quarvel {

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// Whether any of eight bytes needs more than a copy into a JSON string: a control character, a
// quote, a backslash, or a byte of a character outside ASCII (which is checked for UTF-8).
bool word_needs_care(std::uint64_t w) {
  constexpr std::uint64_t high = kEachByte * 0x80;
  const auto has_zero = [](std::uint64_t x) { return (x - kEachByte) & ~x & high; };
  const std::uint64_t below_space = (w - kEachByte * 0x20) & ~w & high;
  return (below_space | has_zero(w ^ (kEachByte * '"')) | has_zero(w ^ (kEachByte * '\\')) |
          (w & high)) != 0;
}

// Whether a byte needs more than a copy (see word_needs_care).
bool byte_needs_care(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The index of the first byte at or after `from` that needs care, or text.size(). Text such as a
// large diff is mostly plain ASCII: eight bytes are looked at at a time.
std::size_t next_needing_care(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (text.size() - i >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (word_needs_care(w)) break;
    i += 8;
  }
  while (i < text.size() && !byte_needs_care(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.append("\\\""); break;
    case '\\': out.append("\\\\"); break;
    case '\b': out.append("\\b"); break;
    case '\f': out.append("\\f"); break;
    case '\n': out.append("\\n"); break;
    case '\r': out.append("\\r"); break;
    case '\t': out.append("\\t"); break;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // One pass, without a copy of the text: runs of plain bytes are copied whole, and a run of bytes
  // outside ASCII as it is when it is UTF-8, else decoded with U+FFFD. An invalid sequence never
  // takes in an ASCII byte, so decoding each such run alone gives what decoding the whole text
  // gives, and none of the bytes written for it needs an escape.
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t plain_end = next_needing_care(text, i);
    out.append(text.data() + i, plain_end - i);
    i = plain_end;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      append_escape(out, c);
      ++i;
      continue;
    }
    std::size_t wide_end = i + 1;
    while (wide_end < text.size() && static_cast<unsigned char>(text[wide_end]) >= 0x80) {
      ++wide_end;
    }
    const std::string_view wide = text.substr(i, wide_end - i);
    if (is_valid_utf8(wide)) {
      out.append(wide);
    } else {
      out.append(decode_utf8_lossy(wide));
    }
    i = wide_end;
  }
  out.push_back('"');
}

void JsonOut::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_.push_back(',');
    has_element_.back() = true;
  }
}

JsonOut& JsonOut::begin_object() {
  before_value();
  out_.push_back('{');
  has_element_.push_back(false);
  return *this;
}

JsonOut& JsonOut::end_object() {
  out_.push_back('}');
  has_element_.pop_back();
  return *this;
}

JsonOut& JsonOut::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back(false);
  return *this;
}

JsonOut& JsonOut::end_array() {
  out_.push_back(']');
  has_element_.pop_back();
  return *this;
}

JsonOut& JsonOut::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::str(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

namespace {

template <class Number>
void append_number(std::string& out, Number n) {
  char digits[24];  // a 64-bit number's digits and sign
  const auto written = std::to_chars(std::begin(digits), std::end(digits), n);
  out.append(digits, written.ptr);
}

}  // namespace

JsonOut& JsonOut::num(std::uint64_t n) {
  before_value();
  append_number(out_, n);
  return *this;
}

JsonOut& JsonOut::num(std::int64_t n) {
  before_value();
  append_number(out_, n);
  return *this;
}

JsonOut& JsonOut::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
  return *this;
}

JsonOut& JsonOut::null() {
  before_value();
  out_.append("null");
  return *this;
}

JsonOut& JsonOut::value(const Json& j) {
  before_value();
  append_json_value(out_, j);
  return *this;
}

}  // namespace quarvel
