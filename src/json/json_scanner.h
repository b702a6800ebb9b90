// A strict JSON scanner for readers that decode a stored file's schema while they scan it, so that a
// refused value is reported where the scan stands: a value read to its end points at its last byte, a
// container that was only looked at points at the byte before it, and a structural fault points at
// the offending byte. Columns count bytes from 1; the line feed that ends a line belongs to it, so a
// position right after a line feed is column 0 of the next line. The error texts name values the way
// json_text.h's helpers write them.
//
// A reader derives from JsonScanner, walks its own schema with the scalar, container and value steps
// below, and reports error_text() when a step answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_text.h"

namespace quarvel {

class JsonScanner {
 public:
  // Containers nested `recursion_limit` deep (the outermost counting as the first) are refused.
  explicit JsonScanner(std::string_view text, int recursion_limit = 128)
      : s_(text), depth_(recursion_limit) {}

  // The refusal of the last failed step, with its line and column.
  std::string error_text() const;

 protected:
  struct Number {
    enum Kind { kUnsigned, kSigned, kFloat } kind = kUnsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;

    std::string describe() const {
      switch (kind) {
        case kUnsigned: return "integer `" + std::to_string(u) + "`";
        case kSigned: return "integer `" + std::to_string(i) + "`";
        default: return "floating point `" + format_display_double(f) + "`";
      }
    }
    Json to_json() const {
      switch (kind) {
        case kUnsigned: return Json(u);
        case kSigned: return Json(i);
        default: return Json(f);
      }
    }
  };

  enum class Next { kValue, kEnd, kFailed };

  // ---- bytes and positions

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }
  void eat() { ++i_; }
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }
  // Skips JSON white space and gives the next byte without taking it (-1 at the end).
  int parse_whitespace();
  bool fail_at(std::size_t index, std::string message);
  // At the last byte taken.
  bool error(std::string message);
  // At the next byte.
  bool peek_error(std::string message);
  // A refusal of the decoded value, placed when the enclosing value gives up.
  bool refuse(std::string message);
  bool place_error();
  bool invalid_type(const std::string& found, std::string_view expected);

  // ---- scalars

  bool parse_ident(const char* rest);
  // After the '-' of a negative number, or at the first digit of a positive one.
  bool parse_number(bool positive, Number& number, bool keep = true);
  // After the opening quote. out null: the string is only skipped.
  bool parse_str(std::string* out);
  // A value that is not of the expected kind: read it (scalars) or look at it (containers) and
  // refuse it by what it is.
  bool peek_invalid_type(std::string_view expected);
  // A string, or a refusal that names what stands there instead.
  bool parse_string_field(std::string& out);
  // A whole number that fits in 64 signed bits, or a refusal that says what it is.
  bool parse_i64(std::int64_t& out);

  // ---- containers

  // Before each element of an array: whether another one follows.
  Next next_element(bool& first);
  // Before each member of an object: reads its key when one follows.
  Next next_key(bool& first, std::string& key);
  bool parse_object_colon();
  bool end_seq();
  bool end_map();

  // Enters the container at the current byte, visits its content and closes it. A failure inside
  // wins over a failure to close; either is placed where the scan stopped.
  template <class Visit>
  bool container(bool is_array, Visit visit) {
    if (--depth_ == 0) return peek_error("recursion limit exceeded");
    eat();
    const bool visited = visit();
    ++depth_;
    ReadError inner = error_;
    const bool closed = is_array ? end_seq() : end_map();
    if (!visited) {
      error_ = std::move(inner);
      return place_error();
    }
    return closed;
  }

  // ---- values

  // Any JSON value, decoded.
  bool parse_value(Json& out);
  // Skips a value the reader has no use for (a member it does not know), checking only that it is
  // JSON. Nesting is tracked on a stack of its own, so a skipped value has no depth limit.
  bool ignore_value();

 private:
  struct ReadError {
    std::string message;
    std::size_t line = 0;  // 0: not placed yet
    std::size_t column = 0;
  };

  // For a number whose double is out of range: whether it is too large (rather than too small).
  static bool overflows(std::string_view token);
  bool decode_hex_escape(std::uint32_t& value);
  bool parse_unicode_escape(std::string* out);
  bool parse_escape(std::string* out);

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_;
  ReadError error_;
};

}  // namespace quarvel
