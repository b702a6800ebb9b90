/*
 * Answers the page's requests from a table of compressed files. An address is split into scheme,
 * host and a still-escaped path; resolve_asset decodes such a path and tries a few keys through
 * find_asset. The asset found can then be unpacked by decompress_asset and labelled by
 * content_type_for. build_perfect_hash makes the seed and slots that find_asset probes, so both
 * must place keys with the same asset_key_hash and the same power-of-two mask.
 */
#include "webview/assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "util/text.h"

namespace quarvel {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%xx" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow: in "a%2" the "%" at index 1 fails 3 < 3 and is copied as it is,
    // while "%2D" gives 2 * 16 + 13 = 45, the byte "-".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::uint64_t asset_key_hash(std::uint32_t seed, std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 0x100000001b3ULL;
  };
  // The shifts feed the seed lowest byte first whatever the machine's byte order, so a table made
  // on one machine is probed alike on another.
  for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(seed >> (8 * i)));
  for (char c : key) mix(static_cast<std::uint8_t>(c));
  return h;
}

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view key) {
  if (table.slots.empty()) return nullptr;
  // The mask picks a valid slot evenly only because the size is a power of two; with 1024 slots it
  // keeps the low 10 bits.
  const std::size_t slot = asset_key_hash(table.seed, key) & (table.slots.size() - 1);
  const std::int32_t index = table.slots[slot];
  if (index < 0 || static_cast<std::size_t>(index) >= table.assets.size()) return nullptr;
  const EmbeddedAsset& candidate = table.assets[static_cast<std::size_t>(index)];
  // A key that is not in the table lands on some slot too, so the key found there has to be
  // compared.
  return candidate.key == key ? &candidate : nullptr;
}

const EmbeddedAsset* resolve_asset(const AssetTable& table, std::string_view request_path) {
  if (ends_with(request_path, "/")) request_path.remove_suffix(1);
  // The UTF-8 is repaired after the escapes are decoded, since they can produce the broken bytes.
  // The leading slash is dropped after that, so one written as "%2F" goes as well.
  std::string path = decode_utf8_lossy(percent_decode(request_path));
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const std::string key = "/" + path;
  // For "/docs" this tries "/docs", "/docs.html" and "/docs/index.html" in that order, so an exact
  // key wins.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    if (const EmbeddedAsset* asset = find_asset(table, candidate)) return asset;
  }
  return find_asset(table, "/index.html");
}

std::optional<PageAddress> split_page_address(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = uri.substr(0, colon);
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(scheme.front())) return std::nullopt;
  for (char c : scheme) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  PageAddress address;
  address.scheme = to_lower_ascii(scheme);
  std::string_view rest = uri.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    const std::size_t bracket = authority.rfind(']');
    const std::size_t port = authority.rfind(':');
    // In "[::1]:443" the last colon (index 5) comes after the bracket (4) and starts a port; in
    // "[::1]" it is at 2, inside the address, and nothing is cut.
    if (port != std::string_view::npos && (bracket == std::string_view::npos || port > bracket)) {
      authority = authority.substr(0, port);
    }
    address.host = to_lower_ascii(authority);
  }
  address.path = std::string(rest.substr(0, rest.find_first_of("?#")));
  return address;
}

Expected<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // Output shorter than the recorded size would leave zero bytes at the end of the buffer, so the
  // length is checked besides the result.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return make_error("the embedded asset " + std::string(asset.key) + " is damaged");
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  // Lower case lets "logo.SVG" match. No listed extension is the end of another, so the order of
  // the table does not matter.
  const std::string lower = to_lower_ascii(key);
  for (const Type& type : kTypes) {
    if (ends_with(lower, type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

// Tries seeds from 0 up until no two keys share a slot, with at least twice as many slots as keys:
// 300 keys start with 1024. The keys must be distinct, because equal ones meet under every seed
// and the search has no other end.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  std::size_t size = 1;
  while (size < keys.size() * 2) size *= 2;
  PerfectHash result;
  for (std::uint32_t seed = 0;; ++seed) {
    std::vector<std::int32_t> slots(size, -1);
    bool clash = false;
    for (std::size_t i = 0; i < keys.size() && !clash; ++i) {
      std::int32_t& slot = slots[asset_key_hash(seed, keys[i]) & (size - 1)];
      // A slot already taken ends the attempt with this seed; the half-filled table is dropped and
      // the next seed starts with an empty one.
      clash = slot >= 0;
      slot = static_cast<std::int32_t>(i);
    }
    if (!clash) {
      result.seed = seed;
      result.slots = std::move(slots);
      return result;
    }
    // A crowded table rarely finds a seed quickly: give it more room now and then.
    if (seed % 1024 == 1023) size *= 2;
  }
}

}  // namespace quarvel
