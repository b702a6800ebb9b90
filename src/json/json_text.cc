/*
 * Writes Json values as text, and renders doubles and strings for error messages. Both double
 * formatters break a value into bare decimal digits and a point position through shortest_digits,
 * then differ in where they lay out zeros, the point and an exponent. append_json_value walks a
 * value recursively and sends finite floats through format_json_double. Output is appended to one
 * string that the caller owns, so nested calls build on the same buffer without copying partial
 * results.
 */
#include "json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quarvel {
namespace {

// The shortest decimal digits of |value| (no leading or trailing zeros, "0" for zero) and the
// position of the decimal point relative to them: |value| = 0.DIGITS x 10^point.
struct Digits {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// Needs a finite value, because the parsing relies on the 'e' that scientific notation puts in.
// 1.5e-7 arrives as "1.5e-07" and leaves as digits "15" with point -6, that is 0.15 x 10^-6.
Digits shortest_digits(double value) {
  Digits d;
  d.negative = std::signbit(value);
  char buf[64];
  // Without a precision argument, to_chars gives the fewest digits that read back to the same
  // double. The sign is kept apart, so the buffer starts with a digit.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but rejects a plus, so a '+' is stepped over first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  for (char c : mantissa) {
    if (c != '.') d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Scientific form has one digit before the point and 0.DIGITS has none, hence the shift by one.
  d.point = exponent + 1;
  return d;
}

void append_integer_exponent(std::string& out, int exponent) { out += std::to_string(exponent); }

}  // namespace

// The caller must rule out NaN and infinity. Negative zero keeps its sign and becomes "-0.0".
std::string format_json_double(double value) {
  std::string out;
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) return out + "0.0";
  const Digits d = shortest_digits(value);
  const int length = static_cast<int>(d.digits.size());
  const int kk = d.point;
  // Count of zeros between the last digit and the decimal point; negative when the point falls
  // inside or before the digits.
  const int k = kk - length;
  // 1000 has digits "1" and point 4, so three zeros follow. 1e15 is the last power of ten written
  // out; 1e16 has point 17 and takes the exponent form.
  if (k >= 0 && kk <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(d.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00001 has point -4 and gets four zeros here, while 0.000001 has point -5 and becomes
    // "1e-6".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else {
    out.push_back(d.digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    // One digit now stands before the point, so the exponent is one less than the point position.
    append_integer_exponent(out, kk - 1);
  }
  return out;
}

std::string format_display_double(double value) {
  std::string out;
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) return out + "0.0";
  // Must come before shortest_digits, which cannot take these. NaN drops its sign, infinity keeps
  // it.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : out + "inf";
  const Digits d = shortest_digits(value);
  const int length = static_cast<int>(d.digits.size());
  // With no exponent to fall back on, the text grows with the magnitude: 1e300 is written with 301
  // digits before the point.
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= length) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point - length), '0');
    out += ".0";
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.point));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(d.point));
  }
  return out;
}

// Works byte by byte; bytes that match no escape are copied, so other UTF-8 sequences pass through
// unchanged.
std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          // C1 control characters (U+0080 to U+009F).
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
          out += buf;
          ++i;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

void append_json_value(std::string& out, const Json& value, int indent, int level) {
  const bool pretty = indent >= 0;
  // Call only when pretty: a negative indent would turn into an enormous count in the cast.
  auto newline = [&](int at_level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * at_level), ' ');
  };
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      // JSON has no notation for NaN or infinity.
      out += std::isfinite(d) ? format_json_double(d) : "null";
      return;
    }
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      // Returning early keeps an empty container on one line even in the pretty layout.
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(level + 1);
        append_json_value(out, element, indent, level + 1);
      }
      if (pretty) newline(level);
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(level + 1);
        append_json_string(out, key);
        out += pretty ? ": " : ":";
        append_json_value(out, member, indent, level + 1);
      }
      if (pretty) newline(level);
      out.push_back('}');
      return;
    }
    // Kinds without a JSON notation, such as binary, are written as null so the output stays
    // parseable.
    default: out += "null"; return;
  }
}

}  // namespace quarvel
