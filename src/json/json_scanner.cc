// The strict JSON scanner's steps (see json_scanner.h).

#include "json/json_scanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "json/json_text.h"

namespace quarvel {
namespace {

// Takes an int so that the -1 given at the end of the text can be passed in and simply isn't a
// digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Writes one code point as one to four bytes: the lead byte carries the top bits and each later
// byte six more. U+20AC gives E2 82 AC. Surrogates aren't refused here; parse_unicode_escape() has
// to sort them out before it calls.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string JsonScanner::error_text() const {
  return error_.message + " at line " + std::to_string(error_.line) + " column " +
         std::to_string(error_.column);
}

// ---- bytes and positions -------------------------------------------------------------------

// Skips JSON white space and gives the next byte without taking it (-1 at the end).
int JsonScanner::parse_whitespace() {
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++i_;
  }
  return peek();
}

bool JsonScanner::fail_at(std::size_t index, std::string message) {
  std::size_t start_of_line = 0;
  std::size_t line = 1;
  for (std::size_t k = 0; k < index; ++k) {
    if (s_[k] == '\n') {
      ++line;
      start_of_line = k + 1;
    }
  }
  error_ = ReadError{std::move(message), line, index - start_of_line};
  return false;
}
// At the last byte taken.
bool JsonScanner::error(std::string message) { return fail_at(i_, std::move(message)); }
// At the next byte.
bool JsonScanner::peek_error(std::string message) {
  // Counting the unread byte as read makes the column point at it. At the end of the text there is
  // no such byte, and min() keeps fail_at() from reading past the end.
  return fail_at(std::min(s_.size(), i_ + 1), std::move(message));
}
// A refusal of the decoded value, placed when the enclosing value gives up.
bool JsonScanner::refuse(std::string message) {
  error_ = ReadError{std::move(message), 0, 0};
  return false;
}
bool JsonScanner::place_error() {
  if (error_.line == 0) {
    std::string message = std::move(error_.message);
    fail_at(i_, std::move(message));
  }
  return false;
}
// The error has no position yet; the callers here follow up with place_error().
bool JsonScanner::invalid_type(const std::string& found, std::string_view expected) {
  return refuse("invalid type: " + found + ", expected " + std::string(expected));
}

// ---- scalars -------------------------------------------------------------------------------

bool JsonScanner::parse_ident(const char* rest) {
  // The caller has taken the first letter, so `rest` is "ull" for null. What follows the word
  // isn't looked at: in "nullx" the x is left for whichever step comes next. A wrong byte is taken
  // before it is compared, so the error points at it.
  for (const char* p = rest; *p; ++p) {
    const int c = next();
    if (c < 0) return error("EOF while parsing a value");
    if (c != *p) return error("expected ident");
  }
  return true;
}

// After the '-' of a negative number, or at the first digit of a positive one.
bool JsonScanner::parse_number(bool positive, Number& number, bool keep) {
  // The token includes the minus sign, which the parse as a double below relies on.
  const std::size_t start = positive ? i_ : i_ - 1;
  const int first = next();
  if (first < 0) return error("EOF while parsing a value");
  if (first == '0') {
    // A leading zero must stand alone: "01" fails, with the error at the 1.
    if (is_digit(peek_or_null())) return peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek_or_null())) eat();
  } else {
    return error("invalid number");
  }
  bool is_float = false;
  if (peek_or_null() == '.') {
    eat();
    is_float = true;
    // At least one digit must follow the point, so "1." and "1.e5" are refused.
    if (!is_digit(peek_or_null())) {
      return peek_error(peek() < 0 ? "EOF while parsing a value" : "invalid number");
    }
    while (is_digit(peek_or_null())) eat();
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    is_float = true;
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    const int d = next();
    if (d < 0) return error("EOF while parsing a value");
    if (!is_digit(d)) return error("invalid number");
    while (is_digit(peek_or_null())) eat();
  }
  // A skipped number is checked for its form alone and `number` stays as it was, so 1e999 passes
  // here although reading it as a value fails.
  if (!keep) return true;

  const std::string_view token = s_.substr(start, i_ - start);
  if (!is_float) {
    // from_chars() takes no minus sign for an unsigned type, so the sign is dropped here and
    // applied to the magnitude afterwards.
    const std::string_view digits = positive ? token : token.substr(1);
    std::uint64_t magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (res.ec == std::errc()) {
      // The negative range reaches one further than the positive one. For -9223372036854775808 the
      // magnitude is 2^63, which has no positive int64 to negate, so that case is given the
      // minimum directly.
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (positive) {
        number = Number{Number::kUnsigned, magnitude, 0, 0};
        return true;
      }
      if (magnitude <= kMinMagnitude) {
        const std::int64_t value = magnitude == kMinMagnitude
                                       ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(magnitude);
        number = Number{Number::kSigned, 0, value, 0};
        return true;
      }
    }
    // Too large for a 64-bit integer: read as a double, like any other such number.
  }
  double value = 0;
  const auto res = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars() reports the same code for too large and too small and leaves `value` unset. 1e400
  // is an error, while 1e-400 becomes zero with its sign kept.
  if (res.ec == std::errc::result_out_of_range) {
    if (overflows(token)) return error("number out of range");
    value = positive ? 0.0 : -0.0;
  }
  number = Number{Number::kFloat, 0, 0, value};
  return true;
}

// For a number whose double is out of range: whether it is too large (rather than too small).
bool JsonScanner::overflows(std::string_view token) {
  // Estimates the power of ten of the first non-zero digit. Its sign is enough, since a number
  // outside the range of a double lies far from 1: 12e400 gives 1 + 400 and is too large,
  // 0.001e-400 gives -3 - 400 and is too small.
  if (!token.empty() && token.front() == '-') token.remove_prefix(1);
  const std::size_t e = token.find_first_of("eE");
  const std::string_view mantissa = token.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = token.substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) {
      negative = exp.front() == '-';
      exp.remove_prefix(1);
    }
    for (char c : exp) {
      // The cap keeps a very long exponent from overflowing the sum; a billion is already far
      // outside what a double can hold.
      exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  // Decimal magnitude of the first non-zero digit.
  const std::size_t dot = mantissa.find('.');
  const std::string_view int_part = mantissa.substr(0, dot);
  // The number's form allows a leading 0 only when the integer part is exactly "0", so here its
  // first digit is non-zero and its length gives the power.
  if (int_part != "0") return static_cast<long long>(int_part.size()) - 1 + exponent > 0;
  const std::string_view frac = dot == std::string_view::npos ? "" : mantissa.substr(dot + 1);
  const std::size_t nonzero = frac.find_first_not_of('0');
  if (nonzero == std::string_view::npos) return false;
  // With n zeros after the point, the first non-zero digit stands for 10^-(n+1): 0.001 has n = 2
  // and gives -3.
  return -static_cast<long long>(nonzero) - 1 + exponent > 0;
}

bool JsonScanner::decode_hex_escape(std::uint32_t& value) {
  // Too few bytes are left for four digits. Moving to the end first makes the error point at the
  // end of the text.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    return error("EOF while parsing a string");
  }
  value = 0;
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    const char c = s_[i_ + static_cast<std::size_t>(k)];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) valid = false;
    value = (value << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
  }
  i_ += 4;
  if (!valid) return error("invalid escape");
  return true;
}

bool JsonScanner::parse_unicode_escape(std::string* out) {
  std::uint32_t n = 0;
  if (!decode_hex_escape(n)) return false;
  if (!out) return true;  // a skipped value: only the four hex digits matter
  // A low half can't come first.
  if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(*out, n);
    return true;
  }
  // Each byte is taken before it is compared, so a mismatch is reported at that byte.
  for (const char expected : {'\\', 'u'}) {
    const int c = peek();
    if (c < 0) return error("EOF while parsing a string");
    eat();
    if (c != expected) return error("unexpected end of hex escape");
  }
  std::uint32_t low = 0;
  if (!decode_hex_escape(low)) return false;
  if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
  // Each half carries ten bits, and the pair counts from 0x10000. D83D DE00 gives (0x3D << 10 |
  // 0x200) + 0x10000 = 0x1F600.
  append_utf8(*out, (((n - 0xD800) << 10) | (low - 0xDC00)) + 0x10000);
  return true;
}

// Called with the backslash already taken. With `out` null the escape is still checked, but
// nothing is stored.
bool JsonScanner::parse_escape(std::string* out) {
  const int c = next();
  if (c < 0) return error("EOF while parsing a string");
  char plain = 0;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': return parse_unicode_escape(out);
    default: return error("invalid escape");
  }
  if (out) out->push_back(plain);
  return true;
}

// After the opening quote. out null: the string is only skipped.
bool JsonScanner::parse_str(std::string* out) {
  // Each turn copies the longest run of plain bytes in one append, then deals with the byte that
  // stopped it: the closing quote, an escape or an error. Text is added to whatever `out` holds,
  // so a caller that reuses a string has to clear it first.
  for (;;) {
    std::size_t run = i_;
    while (run < s_.size()) {
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
      // taken for control characters.
      const auto c = static_cast<unsigned char>(s_[run]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++run;
    }
    if (out) out->append(s_.substr(i_, run - i_));
    i_ = run;
    if (i_ == s_.size()) return error("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
      return true;
    }
    if (c == '\\') {
      ++i_;
      if (!parse_escape(out)) return false;
      continue;
    }
    if (out) ++i_;  // a decoded string points past the control character, a skipped one at it
    return error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// A value that is not of the expected kind: read it (scalars) or look at it (containers) and
// refuse it by what it is.
bool JsonScanner::peek_invalid_type(std::string_view expected) {
  // Always returns false. A malformed scalar reports its own syntax error instead of the type
  // error: "nul" fails in parse_ident(). A good one has been taken, so the error points at its
  // last byte, whereas an array or object is left unread and the error lands just before its
  // bracket.
  std::string found;
  switch (peek_or_null()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-': {
      eat();
      Number n;
      if (!parse_number(false, n)) return false;
      found = n.describe();
      break;
    }
    case '"': {
      eat();
      std::string text;
      if (!parse_str(&text)) return false;
      found = "string " + debug_quote(text);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (is_digit(peek_or_null())) {
        Number n;
        if (!parse_number(true, n)) return false;
        found = n.describe();
        break;
      }
      return peek_error("expected value");
  }
  invalid_type(found, expected);
  return place_error();
}

// ---- containers ----------------------------------------------------------------------------

// Before each element of an array: whether another one follows.
JsonScanner::Next JsonScanner::next_element(bool& first) {
  // The ']' is left unread for end_seq() to take. `first` starts as true and is cleared by the
  // first element; until then a comma isn't a separator, so "[,1]" gives kValue here and fails
  // when the comma is read as a value.
  int c = parse_whitespace();
  if (c == ']') return Next::kEnd;
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c >= 0) {
    // The comma operator records the error, drops its false and returns kFailed.
    if (!first) return peek_error("expected `,` or `]`"), Next::kFailed;
    first = false;
  } else {
    return peek_error("EOF while parsing a list"), Next::kFailed;
  }
  // A ']' can get here only after a comma, as in "[1,]"; an empty array has returned above.
  if (c == ']') return peek_error("trailing comma"), Next::kFailed;
  if (c < 0) return peek_error("EOF while parsing a value"), Next::kFailed;
  return Next::kValue;
}

// Before each member of an object: reads its key when one follows.
JsonScanner::Next JsonScanner::next_key(bool& first, std::string& key) {
  // Works like next_element(), with the '}' left for end_map(). After kValue the colon is still
  // unread, so parse_object_colon() must come next.
  int c = parse_whitespace();
  if (c == '}') return Next::kEnd;
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error("expected `,` or `}`"), Next::kFailed;
    first = false;
  } else {
    return peek_error("EOF while parsing an object"), Next::kFailed;
  }
  if (c == '"') {
    eat();
    // The caller passes the same string for each member and parse_str() appends, so the previous
    // key has to go.
    key.clear();
    return parse_str(&key) ? Next::kValue : Next::kFailed;
  }
  if (c == '}') return peek_error("trailing comma"), Next::kFailed;
  if (c < 0) return peek_error("EOF while parsing a value"), Next::kFailed;
  return peek_error("key must be a string"), Next::kFailed;
}

bool JsonScanner::parse_object_colon() {
  const int c = parse_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  if (c >= 0) return peek_error("expected `:`");
  return peek_error("EOF while parsing an object");
}

// Takes the closing bracket. After next_element() has given kEnd the next byte is always ']'; the
// other branches are for a reader that stops before the end of the array.
bool JsonScanner::end_seq() {
  const int c = parse_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    // The comma is taken to tell "[1,]" from "[1,2]" when reading stopped after the 1: the first
    // has a trailing comma, the second has elements left over.
    if (parse_whitespace() == ']') return peek_error("trailing comma");
    return peek_error("trailing characters");
  }
  if (c >= 0) return peek_error("trailing characters");
  return peek_error("EOF while parsing a list");
}

bool JsonScanner::end_map() {
  const int c = parse_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  // Unlike end_seq(), this doesn't look past the comma, so a further member is reported as a
  // trailing comma too.
  if (c == ',') return peek_error("trailing comma");
  if (c >= 0) return peek_error("trailing characters");
  return peek_error("EOF while parsing an object");
}

// ---- values --------------------------------------------------------------------------------

bool JsonScanner::parse_value(Json& out) {
  // Builds the value by recursion, one level for each nested array or object. `out` is assigned
  // even when a word or string fails to parse, and a failed container can be left partly filled,
  // so the result must be checked before `out` is used.
  const int c = parse_whitespace();
  if (c < 0) return peek_error("EOF while parsing a value");
  bool ok = true;
  switch (c) {
    case 'n':
      eat();
      ok = parse_ident("ull");
      out = nullptr;
      break;
    case 't':
      eat();
      ok = parse_ident("rue");
      out = true;
      break;
    case 'f':
      eat();
      ok = parse_ident("alse");
      out = false;
      break;
    case '"': {
      eat();
      std::string text;
      ok = parse_str(&text);
      out = std::move(text);
      break;
    }
    case '[':
      out = Json::array();
      ok = container(true, [&] {
        bool first = true;
        for (;;) {
          const Next n = next_element(first);
          if (n == Next::kEnd) return true;
          if (n == Next::kFailed) return false;
          Json element;
          if (!parse_value(element)) return false;
          out.push_back(std::move(element));
        }
      });
      break;
    case '{':
      out = Json::object();
      ok = container(false, [&] {
        bool first = true;
        std::string key;
        for (;;) {
          const Next n = next_key(first, key);
          if (n == Next::kEnd) return true;
          if (n == Next::kFailed) return false;
          if (!parse_object_colon()) return false;
          Json member;
          if (!parse_value(member)) return false;
          out[key] = std::move(member);  // a repeated key keeps its last value
        }
      });
      break;
    default: {
      if (c != '-' && !is_digit(c)) return peek_error("expected value");
      if (c == '-') eat();
      Number n;
      // parse_number() wants the minus sign taken but the first digit of a positive number unread,
      // hence the eat() for '-' alone.
      ok = parse_number(c != '-', n);
      if (ok) out = n.to_json();
    }
  }
  // An error with a position passes through unchanged; a refusal gets the current one.
  return ok ? true : place_error();
}

// Skips a value the reader has no use for (a member it does not know), checking only that it is
// JSON. Nesting is tracked on a stack of its own, so a skipped value has no depth limit.
bool JsonScanner::ignore_value() {
  // `enclosing` is the innermost open container and `frames` holds those around it, outermost
  // first. Each turn of the outer loop reads one scalar or opening bracket, then closes what ends
  // there. In {"a":[1]}, '{' becomes `enclosing` after its key, '[' pushes it to `frames`, and
  // after the 1 the inner loop takes ']' and '}' in one go, finds `frames` empty and returns.
  std::string frames;
  char enclosing = 0;
  for (;;) {
    int c = parse_whitespace();
    if (c < 0) return peek_error("EOF while parsing a value");
    char frame = 0;
    Number unused;
    switch (c) {
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '"':
        eat();
        if (!parse_str(nullptr)) return false;
        break;
      case '-':
        eat();
        if (!parse_number(false, unused, false)) return false;
        break;
      case '[':
      case '{':
        // Saves the outer container before the new one takes its place.
        if (enclosing) frames.push_back(enclosing);
        enclosing = 0;
        eat();
        frame = static_cast<char>(c);
        break;
      default:
        if (!is_digit(c)) return peek_error("expected value");
        if (!parse_number(true, unused, false)) return false;
    }
    // False right after an opening bracket, where an element or the closing bracket may follow but
    // a comma may not.
    bool accept_comma = false;
    if (!frame) {
      accept_comma = true;
      if (enclosing) {
        frame = enclosing;
        enclosing = 0;
      } else if (!frames.empty()) {
        frame = frames.back();
        frames.pop_back();
      } else {
        // A scalar with no container around it is the whole value.
        return true;
      }
    }
    // Takes closing brackets until a comma or the start of a first element calls for another
    // value. Each one taken completes an element of the container outside it, so a comma is
    // allowed again.
    for (;;) {
      c = parse_whitespace();
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
      if (!closes) {
        if (c < 0) {
          return peek_error(frame == '[' ? "EOF while parsing a list"
                                         : "EOF while parsing an object");
        }
        if (accept_comma) {
          return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        }
        // Just after an opening bracket with something other than its closing one: the first
        // element or key starts here.
        break;
      }
      eat();
      if (frames.empty()) return true;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }
    // Reached for the first member and after each comma alike, so this one place reads every key
    // and its colon before the outer loop reads the value.
    if (frame == '{') {
      c = parse_whitespace();
      if (c < 0) return peek_error("EOF while parsing an object");
      if (c != '"') return peek_error("key must be a string");
      eat();
      if (!parse_str(nullptr)) return false;
      if (!parse_object_colon()) return false;
    }
    enclosing = frame;
  }
}

// Takes a string and nothing else; null is a type error. `out` is cleared only once the opening
// quote is found, so a value of another type leaves it unchanged, while a broken string can leave
// part of its text there.
bool JsonScanner::parse_string_field(std::string& out) {
  const int c = parse_whitespace();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c != '"') return peek_invalid_type("a string");
  eat();
  out.clear();
  return parse_str(&out);
}

// Accepts integers written without a point or exponent, and sets `out` on success only.
// 9223372036854775808 is one past the maximum and is refused as an invalid value.
bool JsonScanner::parse_i64(std::int64_t& out) {
  const int c = parse_whitespace();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c != '-' && !is_digit(c)) return peek_invalid_type("i64");
  if (c == '-') eat();
  Number n;
  if (!parse_number(c != '-', n)) return false;
  switch (n.kind) {
    case Number::kSigned: out = n.i; return true;
    case Number::kUnsigned:
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(n.u);
        return true;
      }
      refuse("invalid value: " + n.describe() + ", expected i64");
      return place_error();
    // Floats are refused even when whole, such as 1.0 or 1e2. An integer beyond 64 bits, such as
    // 20000000000000000000, also ends here because parse_number() has turned it into a double.
    default: invalid_type(n.describe(), "i64"); return place_error();
  }
}

}  // namespace quarvel
