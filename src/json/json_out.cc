#include "json/json_out.h"

#include "json/json_text.h"
#include "util/text.h"

namespace quarvel {

void append_json_string(std::string& out, std::string_view text) {
  std::string checked;
  if (!is_valid_utf8(text)) {
    checked = decode_utf8_lossy(text);
    text = checked;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Runs of characters that need no escape are copied whole: answers such as a large commit graph
  // are mostly such runs.
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(plain_from));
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

JsonOut& JsonOut::num(std::uint64_t n) {
  before_value();
  out_.append(std::to_string(n));
  return *this;
}

JsonOut& JsonOut::num(std::int64_t n) {
  before_value();
  out_.append(std::to_string(n));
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
