// Decoding a command's arguments by their camelCase keys, one after the other in the order of the
// command's row. The first argument that fails stops decoding; later reads do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command/call.h"
#include "util/expected.h"

namespace quarvel {

// How a JSON value met where another was expected is named: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe_found_value(const Json& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type(const Json& found, std::string_view expected);

// Every text argument becomes a git argument, a path or a file name somewhere, and each of those
// ends at a NUL ("feature\0junk" would act on feature): the detail that refuses such a text,
// "invalid value: string \"a\\0b\", expected a text without NUL characters", or none. Text
// arguments read through ArgReader are checked with it before anything runs.
std::optional<std::string> nul_text_detail(std::string_view text);

inline constexpr std::string_view kU64TypeName = "u64";

class ArgReader {
 public:
  explicit ArgReader(const CommandCall& call) : call_(call) {}

  std::optional<std::string> text(const char* key);
  // The outer optional is empty when decoding failed; the inner one is the optional value.
  std::optional<std::optional<std::string>> optional_text(const char* key);
  std::optional<std::uint64_t> u64(const char* key);
  std::optional<std::vector<std::uint64_t>> u64_list(const char* key);
  std::optional<std::optional<std::vector<std::string>>> optional_text_list(const char* key);
  std::optional<bool> boolean(const char* key);

  // A required argument of a kind of its own: decode turns the present, non-absent value into T or
  // gives the detail text of the failure.
  template <class T>
  std::optional<T> custom(const char* key, const std::function<Expected<T>(const Json&)>& decode) {
    const Json* value = require(key);
    if (!value) return std::nullopt;
    auto decoded = decode(*value);
    if (!decoded) {
      fail(key, decoded.error());
      return std::nullopt;
    }
    return std::move(decoded).value();
  }

  bool ok() const { return !failed_; }
  // The invalid-arguments text of the first failure.
  const std::string& error() const { return error_; }

 private:
  // The value under key for a required argument, or null after recording the failure.
  const Json* require(const char* key);
  // For an optional argument: sets *absent when the key is missing or null; null on failure.
  const Json* optional(const char* key, bool* absent);
  void fail(const char* key, const std::string& detail);

  const CommandCall& call_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace quarvel
