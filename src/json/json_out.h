// A compact JSON text builder that writes members in the order they are added.
//
// Records are written through it field by field, so their members keep their declared order; free-form
// values held as nlohmann::json (whose objects keep their keys sorted) are embedded with value().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel {

using Json = nlohmann::json;

class JsonOut {
 public:
  JsonOut() { out_.reserve(128); }

  JsonOut& begin_object();
  JsonOut& end_object();
  JsonOut& begin_array();
  JsonOut& end_array();
  // Writes a member name; the next value call writes its value.
  JsonOut& key(std::string_view name);

  JsonOut& str(std::string_view text);  // invalid UTF-8 is written with U+FFFD
  JsonOut& num(std::uint64_t n);
  JsonOut& num(std::int64_t n);
  JsonOut& num(std::uint32_t n) { return num(static_cast<std::uint64_t>(n)); }
  JsonOut& boolean(bool b);
  JsonOut& null();
  JsonOut& value(const Json& j);
  // Optional text: null when absent.
  template <class Opt>
  JsonOut& opt_str(const Opt& o) {
    return o ? str(*o) : null();
  }

  // Shorthands for one member.
  JsonOut& member(std::string_view name, std::string_view text) { return key(name).str(text); }
  JsonOut& member(std::string_view name, const char* text) { return key(name).str(text); }
  JsonOut& member(std::string_view name, bool b) { return key(name).boolean(b); }
  JsonOut& member(std::string_view name, std::uint32_t n) { return key(name).num(n); }
  JsonOut& member(std::string_view name, std::uint64_t n) { return key(name).num(n); }
  JsonOut& member(std::string_view name, std::int64_t n) { return key(name).num(n); }

  // Makes room for `bytes` more of text at once (a writer of a large record knows about how much it
  // writes), instead of the text growing step by step.
  void reserve_more(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  // One flag per open container: whether it already holds an element.
  std::vector<char> has_element_;
  bool after_key_ = false;
};

// Appends text as a JSON string literal (with quotes) to out; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quarvel
