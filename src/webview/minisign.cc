/*
 * Reads minisign public keys and signatures from text and checks packages against them with
 * libsodium. The text is split into lines, the base64 lines are decoded, and their bytes are cut
 * at fixed offsets into key and signature fields. A full check then goes in order: the key ids
 * must match, the signature must hold over the data or its digest, and the global signature must
 * hold over the trusted comment. The first step to fail ends the check with its error. The
 * comment-only check leaves out the middle step.
 */
#include "webview/minisign.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "util/os_error.h"

namespace quarvel {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends in a space, unlike the prefix above: what follows it is the signed comment, so the space
// must not be counted as part of it.
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr const char* kBadKey = "the update key is not a valid minisign public key";
constexpr const char* kBadSignature = "the package's signature is not a valid minisign signature";

// sodium_init answers 1 when the library is already running, so repeated calls succeed and only a
// negative result is a failure.
bool init_sodium() { return sodium_init() >= 0; }

std::string_view trim(std::string_view text) {
  const char* space = " \t\r\n";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The lines of a key or signature file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into the caller's text, which must outlive them. Only empty lines at the
  // end are dropped; one in the middle stays and counts. "a\r\n\nb\n\n" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A file's text as given, or decoded from the base64 form a setting or a manifest carries.
std::string file_text(std::string_view text) {
  text = trim(text);
  if (text.substr(0, kUntrusted.size()) == kUntrusted) return std::string(text);
  auto decoded = decode_base64(text);
  // A bare key line is valid base64 too, but does not decode to text with this prefix, so it falls
  // through and is returned as it came.
  if (decoded && decoded->substr(0, kUntrusted.size()) == kUntrusted) return *decoded;
  return std::string(text);
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::string& bytes, std::size_t offset) {
  // No bounds are checked here: the caller must already know that bytes holds at least offset + N
  // bytes.
  std::memcpy(out.data(), bytes.data() + offset, N);
}

std::string hex_id(const std::array<std::uint8_t, 8>& id) {
  // minisign prints key ids as the little-endian number in upper-case hex.
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  // The last byte is written first: the bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
  for (std::size_t i = id.size(); i-- > 0;) {
    text += digits[id[i] >> 4];
    text += digits[id[i] & 0xF];
  }
  return text;
}

}  // namespace

Expected<std::string> decode_base64(std::string_view text) {
  if (!init_sodium()) return make_error("the signature library could not start");
  // Room for three bytes per four characters, and three to spare: 8 characters get 9 bytes, though
  // they decode to 6 at most. The real length is set after decoding.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early at a foreign
  // character. Comparing end with the end of the text turns that into an error. Empty text is
  // refused as well.
  if (text.empty() || text.size() % 4 != 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return make_error("not base64 text");
  }
  out.resize(length);
  return out;
}

Expected<MinisignKey> parse_minisign_key(std::string_view text) {
  const std::string file = file_text(text);
  const auto lines = lines_of(file);
  std::string_view key_line;
  // Two forms are taken: the whole key file, comment line first, or the key line alone.
  if (lines.size() == 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted) {
    key_line = lines[1];
  } else if (lines.size() == 1) {
    key_line = lines[0];
  } else {
    return make_error(kBadKey);
  }
  auto bytes = decode_base64(trim(key_line));
  // 42 bytes are the 2-byte algorithm mark, the 8-byte key id and the 32-byte public key, hence
  // the offsets 2 and 10 below. The size must be checked before copying.
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0) return make_error(kBadKey);
  MinisignKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.public_key, *bytes, 10);
  return key;
}

Expected<MinisignSignature> parse_minisign_signature(std::string_view text) {
  const std::string file = file_text(text);
  const auto lines = lines_of(file);
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted) {
    return make_error(kBadSignature);
  }
  auto sig = decode_base64(trim(lines[1]));
  auto global = decode_base64(trim(lines[3]));
  // 74 bytes are the mark, the key id and a 64-byte signature; the global signature is 64 bytes
  // with nothing before it.
  if (!sig || !global || sig->size() != 74 || global->size() != 64) {
    return make_error(kBadSignature);
  }
  MinisignSignature out;
  // The case of the second letter tells the forms apart: "ED" signs a digest of the data, "Ed" the
  // data itself.
  if (sig->compare(0, 2, "ED") == 0) {
    out.prehashed = true;
  } else if (sig->compare(0, 2, "Ed") != 0) {
    return make_error(kBadSignature);
  }
  copy_into(out.key_id, *sig, 2);
  copy_into(out.signature, *sig, 10);
  // Kept without trimming, because the global signature covers these exact bytes: a lost trailing
  // space would make check_global fail.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(out.global_signature, *global, 0);
  return out;
}

namespace {

Status check_key_id(const MinisignKey& key, const MinisignSignature& signature) {
  // Comparing ids first lets a package signed with another key be reported as such, not as a
  // changed one. Equal ids prove nothing yet; the signature checks do that.
  if (signature.key_id != key.key_id) {
    return make_error("the package was signed with another key (key id " +
                      hex_id(signature.key_id) + "), not with the update key (key id " +
                      hex_id(key.key_id) + ")");
  }
  return ok_status();
}

// The signature over the message: the bytes themselves, or their digest in the prehashed form.
Status check_signature(const MinisignKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> message) {
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.public_key.data()) != 0) {
    return make_error(
        "the package's signature does not match: the package was changed or not signed with the "
        "update key");
  }
  return ok_status();
}

Status check_global(const MinisignKey& key, const MinisignSignature& signature) {
  // The signed message is the 64 signature bytes followed directly by the comment, so a 10-byte
  // comment gives 74 bytes. This ties the comment to this one signature.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    return make_error("the package's signature does not match its trusted comment");
  }
  return ok_status();
}

FileDigest digest_of(std::span<const std::uint8_t> data) {
  FileDigest digest{};
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return digest;
}

Error read_failure(const std::string& what, int err) {
  return make_error("could not read " + what + ": " + os_error_text(err));
}

// A read-only mapping of a whole open file, unmapped at the end.
class Mapping {
 public:
  static Expected<Mapping> of(int fd, const std::string& what) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return read_failure(what, errno);
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file becomes a null mapping whose bytes() is an
    // empty span.
    if (size == 0) return Mapping(nullptr, 0);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return read_failure(what, errno);
    return Mapping(data, size);
  }
  Mapping(Mapping&& other) noexcept : data_(other.data_), size_(other.size_) {
    // Leaves the moved-from object nothing to unmap, so the pages are released once.
    other.data_ = nullptr;
  }
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() {
    if (data_) ::munmap(data_, size_);
  }
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(data_), data_ ? size_ : 0};
  }

 private:
  Mapping(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_;
  std::size_t size_;
};

}  // namespace

Status verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> data) {
  if (!init_sodium()) return make_error("the signature library could not start");
  if (Status id = check_key_id(key, signature); !id) return id;
  // Declared outside the branch because message may point into it until the signature is checked.
  FileDigest digest{};
  std::span<const std::uint8_t> message = data;
  if (signature.prehashed) {
    digest = digest_of(data);
    message = digest;
  }
  if (Status held = check_signature(key, signature, message); !held) return held;
  return check_global(key, signature);
}

// Checks the trusted comment without needing the package. Success says nothing about the package's
// bytes, which still need a full check.
Status verify_minisign_comment(const MinisignKey& key, const MinisignSignature& signature) {
  if (!init_sodium()) return make_error("the signature library could not start");
  if (Status id = check_key_id(key, signature); !id) return id;
  return check_global(key, signature);
}

Expected<FileDigest> file_digest(int fd, const std::string& what) {
  if (!init_sodium()) return make_error("the signature library could not start");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> buffer(256 * 1024);
  off_t offset = 0;
  while (true) {
    // pread takes its own offset, so the descriptor's position is neither used nor moved. Short
    // reads are fine: the offset advances by what arrived, and only 0 ends the loop.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_failure(what, errno);
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
    offset += n;
  }
  FileDigest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

Expected<FileDigest> verify_minisign_file(const MinisignKey& key,
                                          const MinisignSignature& signature, int fd,
                                          const std::string& what) {
  if (!init_sodium()) return make_error("the signature library could not start");
  // A wrong key is reported before any of the file is read.
  if (Status id = check_key_id(key, signature); !id) return std::move(id).take_error();
  FileDigest digest{};
  if (signature.prehashed) {
    auto read = file_digest(fd, what);
    if (!read) return read;
    digest = *read;
    if (Status held = check_signature(key, signature, digest); !held)
      return std::move(held).take_error();
  } else {
    // The plain form signs the bytes themselves, which Ed25519 must see whole.
    auto mapping = Mapping::of(fd, what);
    if (!mapping) return std::move(mapping).take_error();
    if (Status held = check_signature(key, signature, mapping->bytes()); !held)
      return std::move(held).take_error();
    // The plain form does not need a digest for its check; it is made from the same mapping so
    // that both forms return one.
    digest = digest_of(mapping->bytes());
  }
  if (Status global = check_global(key, signature); !global) return std::move(global).take_error();
  return digest;
}

Status verify_minisign(std::string_view key_text, std::string_view signature_text,
                       std::span<const std::uint8_t> data) {
  // The key is parsed first, so when both texts are bad the error is about the key.
  auto key = parse_minisign_key(key_text);
  if (!key) return std::move(key).take_error();
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) return std::move(signature).take_error();
  return verify_minisign(*key, *signature, data);
}

}  // namespace quarvel
