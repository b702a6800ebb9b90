// The page's asset lookup over a small table built the way the build builds it: every request path
// is answered (a table with "/index.html" never misses), and any address splits without fault.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "webview/assets.h"

namespace {

// Owns what the lookup table points at: assets_ is handed addresses inside the strings of data_,
// so those strings must stay put for as long as table_ is used.
class Table {
 public:
  Table() {
    const std::pair<const char*, const char*> files[] = {
        {"/index.html", "<!doctype html><div id=\"root\"></div>"},
        {"/assets/index-R6uQhg_-.js", "console.log('page')"},
        {"/assets/index-Bq1.css", "body{}"},
        {"/docs/index.html", "docs"},
        {"/about.html", "about"},
        {"/caf\xc3\xa9.svg", "<svg/>"},
    };
    std::vector<std::string> keys;
    for (const auto& [key, content] : files) {
      keys_.emplace_back(key);
      keys.emplace_back(key);
      const std::string_view text(content);
      // Brotli's bound for this length plus 16 spare bytes. size goes into the encoder as the room
      // available and comes back as the bytes written, and the resize below cuts off the unused
      // tail.
      std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(size);
      data_.push_back(std::move(out));
      assets_.push_back(
          {keys_.back(),
           {reinterpret_cast<const std::uint8_t*>(data_.back().data()), data_.back().size()},
           text.size()});
    }
    // Built after the loop, once assets_ has stopped growing and can no longer reallocate. keys
    // lists the names in the same order as assets_.
    hash_ = quarvel::build_perfect_hash(keys);
    table_ = quarvel::AssetTable{assets_, hash_.slots, hash_.seed, {}};
  }
  const quarvel::AssetTable& get() const { return table_; }

 private:
  // Deques, because growing at the end leaves earlier elements in place. A vector would move its
  // strings, and a short one keeps its bytes inside the string object.
  std::deque<std::string> keys_, data_;
  std::vector<quarvel::EmbeddedAsset> assets_;
  quarvel::PerfectHash hash_;
  quarvel::AssetTable table_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Compressed and hashed on the first input only, then shared by later ones.
  static const Table table;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quarvel::EmbeddedAsset* asset = quarvel::resolve_asset(table.get(), text);
  FUZZ_CHECK(asset != nullptr);
  FUZZ_CHECK(quarvel::decompress_asset(*asset));
  (void)quarvel::content_type_for(asset->key);
  (void)quarvel::find_asset(table.get(), text);
  // A path cut out of an address must find an asset just as the raw input does.
  if (auto address = quarvel::split_page_address(text)) {
    FUZZ_CHECK(quarvel::resolve_asset(table.get(), address->path) != nullptr);
  }
  return 0;
}
