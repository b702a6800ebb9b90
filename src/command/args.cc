/*
 * Looks up a command's JSON arguments one key at a time and turns the first bad one into a
 * rejection text. Each typed reader fetches its value through require or optional, checks the JSON
 * type and contents, and copies the value out only then. Both lookups test failed_ first, so after
 * one failure later reads come back empty and the first message stays. The free functions word the
 * detail, and fail puts the key and command name in front of it.
 */
#include "command/args.h"

#include "json/json_text.h"

namespace quarvel {

std::string describe_found_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // The library keeps unsigned and signed integers as separate types. Each is read at its own
    // type, so 18446744073709551615 prints in full instead of turning negative.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_display_double(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quote(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // Takes the library's remaining types, binary and discarded.
    default: return "bytes";
  }
}

std::optional<std::string> nul_text_detail(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return std::nullopt;
  return "invalid value: string " + debug_quote(text) + ", expected a text without NUL characters";
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_found_value(found) + ", expected " + std::string(expected);
}

namespace {

// Detail for a value that should be an unsigned 64-bit integer, or nullopt when it is one.
std::optional<std::string> u64_detail(const Json& v) {
  if (v.is_number_unsigned()) return std::nullopt;
  // This test is true for unsigned values too, but those have returned above, so only signed ones
  // get here. A signed 5 passes, while -1 has the right type and a wrong value, hence "invalid
  // value".
  if (v.is_number_integer()) {
    if (v.get<std::int64_t>() >= 0) return std::nullopt;
    return "invalid value: " + describe_found_value(v) + ", expected " + std::string(kU64TypeName);
  }
  return invalid_type(v, kU64TypeName);
}

// Call only after u64_detail has returned nullopt: a negative number would wrap in the cast, -1
// becoming 18446744073709551615.
std::uint64_t as_u64(const Json& v) {
  return v.is_number_unsigned() ? v.get<std::uint64_t>()
                                : static_cast<std::uint64_t>(v.get<std::int64_t>());
}

}  // namespace

// Overwrites error_ without looking at failed_. The first failure is kept because callers get here
// only after a lookup that found failed_ unset, and return straight afterwards.
void ArgReader::fail(const char* key, const std::string& detail) {
  failed_ = true;
  error_ = "invalid args `" + std::string(key) + "` for command `" + call_.name + "`: " + detail;
}

const Json* ArgReader::require(const char* key) {
  if (failed_) return nullptr;
  if (call_.bytes_payload) {
    fail(key, "command " + call_.name + " expected a value for key " + key +
                  " but the IPC call used a bytes payload");
    return nullptr;
  }
  if (call_.args.is_object()) {
    auto it = call_.args.find(key);
    // A JSON null counts as present here, so the caller reports a wrong type, not a missing key.
    // The pointer leads into call_.args and holds only as long as that does.
    if (it != call_.args.end()) return &*it;
  }
  fail(key, "command " + call_.name + " missing required key " + key);
  return nullptr;
}

// Null has two meanings, told apart by *absent: true for no value, false for a failure now or
// earlier.
const Json* ArgReader::optional(const char* key, bool* absent) {
  *absent = false;
  if (failed_) return nullptr;
  if (call_.bytes_payload) {
    fail(key, "command " + call_.name + " expected a value for key " + key +
                  " but the IPC call used a bytes payload");
    return nullptr;
  }
  if (call_.args.is_object()) {
    auto it = call_.args.find(key);
    if (it != call_.args.end() && !it->is_null()) return &*it;
  }
  *absent = true;
  return nullptr;
}

std::optional<std::string> ArgReader::text(const char* key) {
  const Json* v = require(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    fail(key, invalid_type(*v, "a string"));
    return std::nullopt;
  }
  if (auto detail = nul_text_detail(v->get_ref<const std::string&>())) {
    fail(key, *detail);
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<std::optional<std::string>> ArgReader::optional_text(const char* key) {
  bool absent = false;
  const Json* v = optional(key, &absent);
  // Must come before the null test, since an absent value is null as well; otherwise it would look
  // like a failure with no error recorded.
  if (absent) return std::optional<std::string>{};
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    fail(key, invalid_type(*v, "a string"));
    return std::nullopt;
  }
  if (auto detail = nul_text_detail(v->get_ref<const std::string&>())) {
    fail(key, *detail);
    return std::nullopt;
  }
  return std::optional<std::string>{v->get<std::string>()};
}

std::optional<std::uint64_t> ArgReader::u64(const char* key) {
  const Json* v = require(key);
  if (!v) return std::nullopt;
  if (auto detail = u64_detail(*v)) {
    fail(key, *detail);
    return std::nullopt;
  }
  return as_u64(*v);
}

std::optional<std::vector<std::uint64_t>> ArgReader::u64_list(const char* key) {
  const Json* v = require(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) {
    fail(key, invalid_type(*v, "a sequence"));
    return std::nullopt;
  }
  std::vector<std::uint64_t> out;
  out.reserve(v->size());
  for (const auto& element : *v) {
    // The first bad element ends the read and drops those already decoded. The message carries the
    // list's key, not the element's position.
    if (auto detail = u64_detail(element)) {
      fail(key, *detail);
      return std::nullopt;
    }
    out.push_back(as_u64(element));
  }
  return out;
}

std::optional<std::optional<std::vector<std::string>>> ArgReader::optional_text_list(
    const char* key) {
  bool absent = false;
  const Json* v = optional(key, &absent);
  if (absent) return std::optional<std::vector<std::string>>{};
  if (!v) return std::nullopt;
  if (!v->is_array()) {
    fail(key, invalid_type(*v, "a sequence"));
    return std::nullopt;
  }
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& element : *v) {
    // A null element is refused, although a null in place of the whole list means absent.
    if (!element.is_string()) {
      fail(key, invalid_type(element, "a string"));
      return std::nullopt;
    }
    if (auto detail = nul_text_detail(element.get_ref<const std::string&>())) {
      fail(key, *detail);
      return std::nullopt;
    }
    out.push_back(element.get<std::string>());
  }
  return std::optional<std::vector<std::string>>{std::move(out)};
}

std::optional<bool> ArgReader::boolean(const char* key) {
  const Json* v = require(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    fail(key, invalid_type(*v, "a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

}  // namespace quarvel
