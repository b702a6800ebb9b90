// The page's files, stored brotli-compressed in the program and found by a perfect-hash probe.
// The table is generated when the program is built (see src/webview/embed_assets_main.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.h"

namespace quarvel {

struct EmbeddedAsset {
  std::string_view
      key;  // "/index.html", "/assets/index-<hash>.js": a leading "/", "/" between folders
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // the served (decompressed) size
};

struct AssetTable {
  std::span<const EmbeddedAsset> assets;  // in key order
  // The perfect hash: slot (hash & (size - 1)) holds the index of the one asset that may live there,
  // or -1. The size is a power of two.
  std::span<const std::int32_t> slots;
  std::uint32_t seed = 0;
  // The SHA-256 digest of each served script, as a policy source: 'sha256-<base64>'.
  std::span<const std::string_view> script_digests;
};

// The program's own page; defined by the generated source linked into the program.
extern const AssetTable EMBEDDED_ASSETS;

// The hash that places a key in the table (64-bit FNV-1a over the seed's bytes, then the key's).
std::uint64_t asset_key_hash(std::uint32_t seed, std::string_view key);

// The asset stored under exactly this key (case-sensitive), or null: one probe, one comparison.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view key);

// The asset that answers a request path: the path without one trailing "/", percent-escapes decoded
// (invalid UTF-8 replaced), without its leading "/" ("index.html" when nothing is left), looked up
// as "/<path>", then "/<path>.html", "/<path>/index.html" and "/index.html". Null only for a table
// without "/index.html".
const EmbeddedAsset* resolve_asset(const AssetTable& table, std::string_view request_path);

// The parts of an address that say whose it is and what it asks for. Nothing is decoded: a path
// with a "%" that starts no escape ("/100%", "/a%zz") is still an address, whose lookup then falls
// back like any other.
struct PageAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case, without user information and port
  std::string path;    // as written (still escaped), without query and fragment
};

// Splits "scheme:[//[user@]host[:port]]path[?query][#fragment]". None when there is no scheme.
std::optional<PageAddress> split_page_address(std::string_view uri);

// The asset's bytes, decompressed into a new buffer. Fails on damaged data.
Expected<std::string> decompress_asset(const EmbeddedAsset& asset);

// The Content-Type an asset is served with, from its key's extension.
std::string_view content_type_for(std::string_view key);

// Build-time helper: a seed and slot table under which every key has a slot of its own.
struct PerfectHash {
  std::uint32_t seed = 0;
  std::vector<std::int32_t> slots;
};
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace quarvel
