// Checks minisign signatures (Ed25519) of downloaded packages against the update key.
//
// A public key is the key file's text ("untrusted comment: ...", then the key line) or its key line
// alone, either one also as base64 text of the whole (the form a build setting carries). A signature
// is the signature file's text, or that text as base64. Both the plain form ("Ed", the signature
// over the bytes) and the prehashed form ("ED", over the bytes' BLAKE2b-512 digest) are accepted;
// in both the key id must be the key's and the trusted comment's global signature must hold.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/expected.h"

namespace quarvel {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

Expected<MinisignKey> parse_minisign_key(std::string_view text);
Expected<MinisignSignature> parse_minisign_signature(std::string_view text);

// Succeeds only when the signature is the key's and holds for exactly these bytes.
Status verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> data);

// The BLAKE2b-512 digest of a file's content.
using FileDigest = std::array<std::uint8_t, 64>;

// Succeeds only when the signature is the key's and its trusted comment is signed with it; the
// signed file itself is not looked at. What the comment says can be trusted once this holds.
Status verify_minisign_comment(const MinisignKey& key, const MinisignSignature& signature);

// verify_minisign over the content of an open file, read from its start: the prehashed form reads
// it a piece at a time, the plain form is checked over a read-only mapping, so that the file is
// never held in memory. Answers the content's digest, with which a copy of the file can be shown
// to be exactly what was checked. Fails with "could not read {what}: {reason}" when the file
// cannot be read.
Expected<FileDigest> verify_minisign_file(const MinisignKey& key,
                                          const MinisignSignature& signature, int fd,
                                          const std::string& what);

// The digest of an open file's content, read from its start a piece at a time.
Expected<FileDigest> file_digest(int fd, const std::string& what);
// Parses both texts, then verifies.
Status verify_minisign(std::string_view key_text, std::string_view signature_text,
                       std::span<const std::uint8_t> data);

// Standard base64 with padding; fails on anything else.
Expected<std::string> decode_base64(std::string_view text);

}  // namespace quarvel
