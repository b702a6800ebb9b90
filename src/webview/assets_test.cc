/*
 * Checks the asset lookup, unpacking, content types and address splitting on small tables made in
 * memory. TestTable compresses a few files, runs build_perfect_hash over their keys and joins the
 * results into an AssetTable, so the tests go through the same probe as the program. The table
 * only points at its data, which TestTable owns and must keep in place. The last test feeds
 * split_page_address into resolve_asset, the path a request takes from address to asset.
 */
#include "webview/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

namespace quarvel {
namespace {

// A table built the way the build builds it, from a few files.
class TestTable {
 public:
  // Keys are collected twice: keys_ holds the strings the assets refer to, while the local list is
  // only the input of build_perfect_hash and may go away afterwards.
  explicit TestTable(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> keys;
    for (const auto& [key, content] : files) {
      keys_.push_back(key);
      keys.push_back(key);
      // Starts with room for the worst case; the encoder then sets `size` to the bytes it wrote,
      // and the string is cut to that.
      std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        content.size(),
                                        reinterpret_cast<const std::uint8_t*>(content.data()),
                                        &size, reinterpret_cast<std::uint8_t*>(out.data())));
      out.resize(size);
      data_.push_back(std::move(out));
      // Taken from the deque and not from `out`, which has been moved from: the asset's span
      // points into this string for as long as the table is used.
      const std::string& stored = data_.back();
      assets_.push_back({keys_.back(),
                         {reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()},
                         content.size()});
    }
    hash_ = build_perfect_hash(keys);
    // Made last, because the table holds spans over assets_ and the slots; a later push_back could
    // move the assets and leave the span pointing at freed memory.
    table_ = AssetTable{assets_, hash_.slots, hash_.seed, {}};
  }
  const AssetTable& table() const { return table_; }

 private:
  // A deque leaves its elements where they are on push_back, so the views into these strings stay
  // valid. A growing vector would move the strings, and the text of short ones with them.
  std::deque<std::string> keys_, data_;
  std::vector<EmbeddedAsset> assets_;
  PerfectHash hash_;
  AssetTable table_;
};

// Built on first use and then shared by the tests, which get it as const and so cannot disturb
// each other.
const TestTable& page() {
  static const TestTable table({{"/index.html", "<!doctype html><div id=\"root\"></div>"},
                                {"/assets/index-R6uQhg_-.js", "console.log('page')"},
                                {"/assets/index-B7Pl6y6k.css", ":root{}"},
                                {"/about.html", "about"},
                                {"/docs/index.html", "docs"},
                                {"/café.txt", "accent"}});
  return table;
}

TEST(AssetLookup, FindsTheAssetForEveryRequestPath) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"index.html", "/index.html"},
      {"/assets/index-R6uQhg_-.js", "/assets/index-R6uQhg_-.js"},
      {"/assets/index-B7Pl6y6k.css", "/assets/index-B7Pl6y6k.css"},
      // Percent-escapes are decoded before the lookup, UTF-8 included.
      {"/assets/index%2DR6uQhg_-.js", "/assets/index-R6uQhg_-.js"},
      {"/caf%C3%A9.txt", "/café.txt"},
      // ".html" and "/index.html" are tried after the path itself.
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      // Everything else ends at the page document: folders, other letter case, broken bytes.
      {"/assets/", "/index.html"},
      {"/assets", "/index.html"},
      {"/ASSETS/index-R6uQhg_-.js", "/index.html"},
      {"/Index.html", "/index.html"},
      {"/nothing/here.js", "/index.html"},
      {"/%ff%fe", "/index.html"},
      {"/%", "/index.html"},
      {"//index.html", "/index.html"},
  };
  for (const Case& c : cases) {
    // Each path runs through the whole chain of tries. "/assets", for example, misses as
    // "/assets", "/assets.html" and "/assets/index.html" before the page document answers.
    const EmbeddedAsset* asset = resolve_asset(page().table(), c.path);
    ASSERT_NE(asset, nullptr) << c.path;
    EXPECT_EQ(asset->key, c.key) << c.path;
  }
}

TEST(AssetLookup, DecompressesOnlyTheAssetAskedFor) {
  auto body = decompress_asset(*resolve_asset(page().table(), "/assets/index-R6uQhg_-.js"));
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "console.log('page')");

  // A copy, so the shared table keeps its good data. Key and size stay as they were and only the
  // bytes are swapped, which is why the error still names "/about.html".
  EmbeddedAsset damaged = *find_asset(page().table(), "/about.html");
  const std::uint8_t junk[] = {1, 2, 3, 4};
  damaged.compressed = junk;
  auto broken = decompress_asset(damaged);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the embedded asset /about.html is damaged");
}

// The last try is "/index.html" itself, so without that key a path that is not stored gives null,
// while a stored one is still found.
TEST(AssetLookup, ATableWithoutThePageDocumentAnswersNothing) {
  const TestTable table(std::vector<std::pair<std::string, std::string>>{{"/a.js", "a"}});
  EXPECT_EQ(resolve_asset(table.table(), "/b.js"), nullptr);
  EXPECT_EQ(resolve_asset(table.table(), "/a.js")->key, "/a.js");
}

// 300 keys start with 1024 slots, enough for some seeds to clash, so this runs the search itself.
// Had two keys shared a slot, the later index would have replaced the earlier one and that key's
// lookup would give null.
TEST(AssetLookup, PerfectHashGivesEveryKeyASlotOfItsOwn) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i)
    files.push_back({"/assets/chunk-" + std::to_string(i) + ".js", "x"});
  const TestTable table(files);
  for (const auto& [key, content] : files) {
    const EmbeddedAsset* asset = find_asset(table.table(), key);
    ASSERT_NE(asset, nullptr) << key;
    EXPECT_EQ(asset->key, key);
  }
  // This key hashes to a slot like any other; the slot is either empty or holds a different key,
  // and both must give null.
  EXPECT_EQ(find_asset(table.table(), "/assets/chunk-300.js"), nullptr);
}

TEST(AssetLookup, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/index-x.css", "text/css; charset=utf-8"},
      {"/assets/logo.SVG", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/data.bin", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

// The window asks the lookup with the path of the address as written. A "%" that starts no escape
// must not make the request fail: it is looked up like any other path, and the page document
// answers what is not there.
TEST(PageAddress, SplitsWithoutDecodingSoNoRequestPathFailsToLoad) {
  struct Case {
    std::string uri;
    std::string scheme, host, path;
  };
  const Case cases[] = {
      {"quarvel://localhost/a%zz", "quarvel", "localhost", "/a%zz"},
      {"quarvel://localhost/100%", "quarvel", "localhost", "/100%"},
      {"quarvel://localhost/%", "quarvel", "localhost", "/%"},
      {"quarvel://localhost/a%2", "quarvel", "localhost", "/a%2"},
      {"quarvel://localhost/assets/a%20b.js?v=1#top", "quarvel", "localhost", "/assets/a%20b.js"},
      {"quarvel://localhost", "quarvel", "localhost", ""},
      {"QUARVEL://LocalHost:8080/x", "quarvel", "localhost", "/x"},
      {"quarvel://localhost@evil.example/x", "quarvel", "evil.example", "/x"},
      {"https://[::1]:443/x", "https", "[::1]", "/x"},
      {"about:blank", "about", "", "blank"},
  };
  for (const auto& c : cases) {
    auto address = split_page_address(c.uri);
    ASSERT_TRUE(address) << c.uri;
    EXPECT_EQ(address->scheme, c.scheme) << c.uri;
    EXPECT_EQ(address->host, c.host) << c.uri;
    EXPECT_EQ(address->path, c.path) << c.uri;
  }
  // The first, second and last hold no colon, ":x" has nothing before it, and "1http" starts with
  // a digit where a scheme needs a letter.
  for (const char* bad : {"", "no scheme", ":x", "1http://x/", "/index.html"}) {
    EXPECT_FALSE(split_page_address(bad)) << bad;
  }

  // A table of its own, with a key that holds a bare "%", to tell a path kept as written from one
  // that merely falls back to the page document.
  TestTable page({{"/index.html", "<!doctype html>"}, {"/100%.txt", "literal"}});
  for (const char* uri : {"quarvel://localhost/a%zz", "quarvel://localhost/100%",
                          "quarvel://localhost/%", "quarvel://localhost/a%2"}) {
    const EmbeddedAsset* asset = resolve_asset(page.table(), split_page_address(uri)->path);
    ASSERT_NE(asset, nullptr) << uri;
    EXPECT_EQ(asset->key, "/index.html") << uri;
  }
  const EmbeddedAsset* literal =
      resolve_asset(page.table(), split_page_address("quarvel://localhost/100%.txt")->path);
  // In "%.t" the "." is no hex digit, so the "%" survives decoding and the path matches its key
  // exactly.
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(literal->key, "/100%.txt");
}

}  // namespace
}  // namespace quarvel
