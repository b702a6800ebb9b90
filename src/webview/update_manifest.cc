/*
 * Turns the update server's JSON answer into a release manifest, picks the package for a platform
 * from it, and reads the release claim in a signature's trusted comment. A manifest holds either a
 * map of packages by platform or a single package, and the lookup depends on which of the two
 * parsing filled in. Parsing stops at the first problem and returns it as an error text.
 */
#include "webview/update_manifest.h"

#include <charconv>

#include "command/args.h"

namespace quarvel {

namespace {

// Where a reader stopped, as line and column (both from 1).
std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Expected<Json> read_json(std::string_view body) {
  try {
    return Json::parse(body);
  } catch (const Json::parse_error& error) {
    // nlohmann counts the byte it failed on from 1; past the end the value was cut short.
    const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
    std::size_t last = body.find_last_not_of(" \t\r\n");
    // Trailing white space does not count as content: a failure after the last other byte, or a
    // body of nothing but white space, is reported as cut short.
    const bool at_end = last == std::string_view::npos || offset > last;
    const std::string what = at_end ? "EOF while parsing a value" : "expected value";
    // One is added so that the failing byte itself is counted: a failure at offset 1 of the first
    // line is column 2.
    return make_error(what + position_text(body, at_end ? body.size() : offset + 1));
  }
}

// Has three outcomes: the text, an empty optional when the key is absent or null, and an error for
// a value of another type. Callers decide whether an absent field matters.
Expected<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return make_error(invalid_type(*it, "a string") + " for `" + key + "`");
  return std::optional<std::string>(it->get<std::string>());
}

Expected<ReleasePackage> read_package(const Json& value, std::string_view where) {
  if (!value.is_object()) {
    return make_error(invalid_type(value, "struct ReleaseManifestPlatform") + " for `" +
                      std::string(where) + "`");
  }
  ReleasePackage package;
  // Pairs each key with the member it fills, so both fields go through the same checks and both
  // are required.
  for (auto [key, out] : {std::pair{"url", &package.url}, {"signature", &package.signature}}) {
    auto text = optional_text(value, key);
    if (!text) return std::move(text).take_error();
    if (!*text)
      return make_error("missing field `" + std::string(key) + "` for `" + std::string(where) +
                        "`");
    *out = **text;
  }
  return package;
}

}  // namespace

Expected<ReleaseManifest> parse_release_manifest(std::string_view body) {
  auto json = read_json(body);
  if (!json) return std::move(json).take_error();
  if (!json->is_object()) return make_error(invalid_type(*json, "struct RemoteRelease"));
  ReleaseManifest manifest;

  auto version = optional_text(*json, "version");
  if (!version) return std::move(version).take_error();
  if (!*version) {
    // "name" stands in only when "version" is absent or null; a "version" of the wrong type has
    // already failed above.
    version = optional_text(*json, "name");
    if (!version) return std::move(version).take_error();
  }
  if (!*version) return make_error("missing field `version`");
  std::string_view version_text = **version;
  // Drops a single leading "v", so "v1.2.3" reads as "1.2.3". The view points into the optional's
  // string, which must stay in place until the parse is done.
  if (!version_text.empty() && version_text.front() == 'v') version_text.remove_prefix(1);
  auto parsed = parse_version(version_text);
  if (!parsed) return std::move(parsed).take_error();
  manifest.version = std::move(*parsed);

  auto notes = optional_text(*json, "notes");
  if (!notes) return std::move(notes).take_error();
  manifest.notes = std::move(*notes);
  auto date = optional_text(*json, "pub_date");
  if (!date) return std::move(date).take_error();
  manifest.pub_date = std::move(*date);

  auto platforms = json->find("platforms");
  if (platforms != json->end() && !platforms->is_null()) {
    if (!platforms->is_object()) {
      return make_error(invalid_type(*platforms, "a map") + " for `platforms`");
    }
    // Creates the map even when the object is empty, since its presence tells package_for to
    // search by platform instead of returning the single package.
    manifest.platforms.emplace();
    for (const auto& [target, value] : platforms->items()) {
      auto package = read_package(value, target);
      if (!package) return std::move(package).take_error();
      manifest.platforms->emplace(target, std::move(*package));
    }
  } else {
    for (auto [key, out] :
         {std::pair{"url", &manifest.package.url}, {"signature", &manifest.package.signature}}) {
      auto text = optional_text(*json, key);
      if (!text) return std::move(text).take_error();
      if (!*text) {
        return make_error("the `" + std::string(key) +
                          "` field was not set on the updater response");
      }
      *out = **text;
    }
  }
  // Moved last, because the lookups above still read from the document; the fields taken from it
  // are copies.
  manifest.raw = std::move(*json);
  return manifest;
}

Expected<ReleasePackage> package_for(const ReleaseManifest& manifest, std::string_view target,
                                     std::string_view installer_kind) {
  // Without a map the single package is the answer for whatever target is asked for.
  if (!manifest.platforms) return manifest.package;
  if (!installer_kind.empty()) {
    // The more specific entry wins: for "linux-x86_64" and the kind "deb", "linux-x86_64-deb" is
    // tried before "linux-x86_64".
    const std::string with_kind = std::string(target) + "-" + std::string(installer_kind);
    if (auto it = manifest.platforms->find(with_kind); it != manifest.platforms->end()) {
      return it->second;
    }
  }
  if (auto it = manifest.platforms->find(target); it != manifest.platforms->end())
    return it->second;
  return make_error("the platform `" + std::string(target) +
                    "` was not found in the response `platforms` object");
}

Expected<ReleaseClaim> parse_release_claim(std::string_view comment) {
  auto refuse = [&] {
    // The comment is quoted in the error, so it is cut to 120 bytes and its control characters
    // become "?".
    std::string shown(comment.substr(0, 120));
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return make_error(
        "the package's signature does not say which release it is: its trusted comment must read "
        "\"timestamp:<seconds> file:<name> version:<version>\", not \"" +
        shown + "\"");
  };
  // Exactly three fields, each "<name>:<value>", one space apart.
  std::string_view fields[3];
  std::string_view rest = comment;
  constexpr std::string_view names[3] = {"timestamp:", "file:", "version:"};
  for (int i = 0; i < 3; ++i) {
    const auto space = rest.find(' ');
    // The first two fields must be followed by a space and the third must not, which refuses both
    // missing and extra fields. A doubled space fails below, as it leaves an empty field without
    // its name.
    if ((i < 2) != (space != std::string_view::npos)) return refuse();
    std::string_view field = rest.substr(0, space);
    if (field.substr(0, names[i].size()) != names[i]) return refuse();
    fields[i] = field.substr(names[i].size());
    if (fields[i].empty()) return refuse();
    if (space != std::string_view::npos) rest.remove_prefix(space + 1);
  }
  ReleaseClaim claim;
  const std::string_view stamp = fields[0];
  // Checked before the conversion, so that a minus sign is refused whatever the number's type.
  for (char c : stamp) {
    if (c < '0' || c > '9') return refuse();
  }
  auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), claim.timestamp);
  // With only digits left, this catches a number too large for the field.
  if (ec != std::errc() || end != stamp.data() + stamp.size()) return refuse();
  const std::string_view file = fields[1];
  // Together with the character check below, which lets no slash through, this keeps the name to a
  // single path component.
  if (file == "." || file == ".." || file.size() > 255) return refuse();
  for (char c : file) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != '.' && c != '_' && c != '+' && c != '-') return refuse();
  }
  claim.file = std::string(file);
  // No leading "v" is dropped here, unlike in the manifest, and the parser's own error gives way
  // to the refusal that shows the whole format.
  auto version = parse_version(fields[2]);
  if (!version) return refuse();
  claim.version = std::move(*version);
  return claim;
}

std::string package_file_name(std::string_view url) {
  // Query and fragment go first, since a slash inside them would otherwise be taken for the last
  // one of the path.
  url = url.substr(0, url.find_first_of("?#"));
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view after = url.substr(scheme + 3);
  const auto path = after.find('/');
  // With no slash after the host there is no file name, and the host must not pass for one.
  if (path == std::string_view::npos) return {};
  after.remove_prefix(path);
  // The text starts with a slash here, so rfind finds one; a path ending in a slash gives an empty
  // name.
  return std::string(after.substr(after.rfind('/') + 1));
}

// Fixed when the program is built, so it names the platform of the build, in the "linux-x86_64"
// form that package_for looks up.
std::string current_platform_target() {
#if defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return os + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return os + "-i686";
#elif defined(__arm__)
  return os + "-armv7";
#else
  return os + "-unknown";
#endif
}

}  // namespace quarvel
