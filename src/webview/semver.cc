/*
 * Reads version text by cutting off the build part, then the pre-release, and splitting what
 * remains into three numbers. Comparison splits the stored pre-release text again and walks both
 * lists side by side.
 */
#include "webview/semver.h"

#include <charconv>
#include <optional>
#include <vector>

namespace quarvel {

namespace {

// Gives no value for empty text, a non-digit anywhere, or a number beyond 64 bits.
std::optional<std::uint64_t> number(std::string_view text, bool leading_zero_ok = false) {
  if (text.empty() || (!leading_zero_ok && text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Returns at least one part and keeps empty ones, so "1..2" gives three and the callers can refuse
// the gap.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool identifiers_ok(std::string_view text, bool numbers_strict) {
  for (std::string_view part : split(text, '.')) {
    if (part.empty()) return false;
    bool digits = true;
    for (char c : part) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-') return false;
      digits = digits && c >= '0' && c <= '9';
    }
    // Pre-release numbers may not have leading zeros ("01"), build parts may; "0" alone is fine in
    // both.
    if (numbers_strict && digits && part.size() > 1 && part.front() == '0') return false;
  }
  return true;
}

}  // namespace

Expected<Version> parse_version(std::string_view text) {
  const Error bad = make_error("invalid semantic version `" + std::string(text) + "`");
  Version v;
  std::string_view rest = text;
  // The build part goes first because it may hold a dash: in "1.2.3+a-b" there is no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (!identifiers_ok(v.build, false)) return bad;
  }
  // Only the first dash separates, so "1.2.3-x-y" has the pre-release "x-y".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (!identifiers_ok(v.pre, true)) return bad;
  }
  const auto parts = split(rest, '.');
  if (parts.size() != 3) return bad;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number(parts[i]);
    if (!n) return bad;
    *fields[i] = *n;
  }
  return v;
}

std::string to_string(const Version& v) {
  std::string text =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) text += "-" + v.pre;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre.empty() || b.pre.empty()) {
    // Both empty means two releases, which are equal; otherwise the side without a pre-release is
    // the higher.
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;
  }
  const auto pa = split(a.pre, '.'), pb = split(b.pre, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    auto na = number(pa[i], true), nb = number(pb[i], true);
    if (na && nb) {
      if (*na != *nb) return *na < *nb ? -1 : 1;
    } else if (na || nb) {
      return na ? -1 : 1;
    } else if (int c = pa[i].compare(pb[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared parts were equal, so the longer list wins: "beta" ranks below "beta.1".
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

}  // namespace quarvel
