/*
 * Signs a small package with two generated key pairs, then checks that verification accepts
 * genuine signatures and refuses damaged or foreign ones with the expected message. Test inputs
 * come from taking a signature's text apart into lines, editing one of them and joining them
 * again. Each signature that parses is also checked through a file descriptor, which must give the
 * same verdict as the check over memory. The fixture writes the package before a test body runs,
 * because signing takes its path.
 */
#include "webview/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <functional>

#include "support/git_fixture.h"
#include "support/minisign_keys.h"

namespace quarvel {
namespace {

using testing::base64;
using testing::MinisignKeys;
using testing::TempDir;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The signature file's lines: 0 untrusted comment, 1 signature, 2 trusted comment, 3 global.
std::vector<std::string> lines_of(const std::string& text) {
  // A newline at the very end adds no empty last element: "a\nb\n" gives "a" and "b", so the
  // indexes 0 to 3 hold for a signature file with or without a final newline.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    // Without a further newline, end - start is far larger than the text, and substr cuts the
    // count to what is left.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Ends every line with a newline, the last one too, so a text that lacked the final one gains it
// here.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Flips one bit of a byte inside a base64 line.
std::string flip_in_base64(const std::string& line, std::size_t byte) {
  // Decoding first makes the index count raw bytes and keeps the result well-formed base64, so a
  // refusal comes from the changed content and not from the encoding.
  std::string raw = std::move(decode_base64(line)).value();
  raw[byte] = static_cast<char>(raw[byte] ^ 0x01);
  return base64(raw);
}

// Member order matters: the temporary directory comes first because both key pairs and the package
// path are built from it, and it is destroyed last.
class Minisign : public ::testing::Test {
 protected:
  Minisign() : keys_(dir_.path() / "keys"), other_(dir_.path() / "other") {
    testing::write_file(package_, package_text_);
  }

  TempDir dir_;
  MinisignKeys keys_;
  MinisignKeys other_;
  // The explicit length carries the text past its zero byte, where a C string would end. The
  // literal is split after "\x7f" because the E that follows is a hex digit and would be read as
  // part of the escape.
  const std::string package_text_ = std::string(
      "\x7f"
      "ELF new build\0\xff bytes",
      21);
  const std::filesystem::path package_ = dir_.path() / "package";
};

// Runs one table of good and damaged inputs through both ways of verifying, always against the
// first key pair.
TEST_F(Minisign, AcceptsOnlyTheKeysSignatureOverExactlyTheseBytes) {
  const std::string prehashed = keys_.sign(package_, true);
  const std::string plain = keys_.sign(package_, false);
  // Makes sure the two signatures really are of different forms; otherwise the table would test
  // one form twice.
  ASSERT_EQ(decode_base64(lines_of(prehashed)[1])->substr(0, 2), "ED");
  ASSERT_EQ(decode_base64(lines_of(plain)[1])->substr(0, 2), "Ed");

  std::string flipped_package = package_text_;
  // Turns the "n" at index 5 into "N", so the content differs while the length stays the same.
  flipped_package[5] = static_cast<char>(flipped_package[5] ^ 0x20);
  auto edit = [&](const std::string& signature,
                  const std::function<void(std::vector<std::string>&)>& change) {
    auto lines = lines_of(signature);
    change(lines);
    return join(lines);
  };
  // The other key's id in place of ours: the key id check passes, the signature must still fail.
  auto our_id_on = [&](const std::string& signature) {
    auto ours = lines_of(prehashed), theirs = lines_of(signature);
    std::string raw = std::move(decode_base64(theirs[1])).value();
    // A decoded signature line is 2 bytes of mark, 8 of key id and 64 of signature, so replacing 8
    // bytes from offset 2 swaps the id alone.
    raw.replace(2, 8, decode_base64(ours[1])->substr(2, 8));
    theirs[1] = base64(raw);
    return join(theirs);
  };

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    const char* refusal;  // null: accepted
  };
  const std::string other_signature = other_.sign(package_, true);
  // The expected texts also fix the order of the checks: a changed signature byte breaks the
  // global signature too, yet the mismatch with the package must be the one reported. The
  // truncated cases differ in kind: dropping 4 characters leaves whole base64 groups but only 72
  // of 74 bytes, while dropping one leaves an incomplete group.
  const Case cases[] = {
      {"prehashed", prehashed, package_text_, nullptr},
      {"plain", plain, package_text_, nullptr},
      {"as the manifest carries it (base64)", base64(prehashed), package_text_, nullptr},
      {"with CRLF line ends",
       edit(prehashed,
            [](auto& l) {
              for (auto& x : l) x += "\r";
            }),
       package_text_, nullptr},
      {"flipped package byte, prehashed", prehashed, flipped_package,
       "the package's signature does not match: the package was changed or not signed with the "
       "update key"},
      {"flipped package byte, plain", plain, flipped_package,
       "the package's signature does not match: the package was changed or not signed with the "
       "update key"},
      {"truncated package", prehashed, package_text_.substr(0, 20),
       "the package's signature does not match: the package was changed or not signed with the "
       "update key"},
      {"flipped signature byte", edit(prehashed, [](auto& l) { l[1] = flip_in_base64(l[1], 40); }),
       package_text_,
       "the package's signature does not match: the package was changed or not signed with the "
       "update key"},
      {"plain mark on a prehashed signature",
       edit(prehashed,
            [](auto& l) {
              std::string raw = std::move(decode_base64(l[1])).value();
              raw[1] = 'd';
              l[1] = base64(raw);
            }),
       package_text_,
       "the package's signature does not match: the package was changed or not signed with the "
       "update key"},
      {"another key", other_signature, package_text_, "the package was signed with another key"},
      {"another key under our key id", our_id_on(other_signature), package_text_,
       "the package's signature does not match: the package was changed or not signed with the "
       "update key"},
      {"edited trusted comment", edit(prehashed, [](auto& l) { l[2] += " (edited)"; }),
       package_text_, "the package's signature does not match its trusted comment"},
      {"flipped global signature byte",
       edit(prehashed, [](auto& l) { l[3] = flip_in_base64(l[3], 3); }), package_text_,
       "the package's signature does not match its trusted comment"},
      {"truncated signature base64", edit(prehashed, [](auto& l) { l[1].resize(l[1].size() - 4); }),
       package_text_, "the package's signature is not a valid minisign signature"},
      {"signature base64 cut mid-group", edit(prehashed, [](auto& l) { l[1].pop_back(); }),
       package_text_, "the package's signature is not a valid minisign signature"},
      {"truncated global signature", edit(prehashed, [](auto& l) { l[3] = l[3].substr(0, 40); }),
       package_text_, "the package's signature is not a valid minisign signature"},
      {"no trusted comment", edit(prehashed, [](auto& l) { l.erase(l.begin() + 2, l.end()); }),
       package_text_, "the package's signature is not a valid minisign signature"},
      {"empty", "", package_text_, "the package's signature is not a valid minisign signature"},
  };
  for (const Case& c : cases) {
    Status verdict = verify_minisign(keys_.public_base64(), c.signature, bytes_of(c.data));
    if (!c.refusal) {
      EXPECT_TRUE(verdict) << c.name << ": " << (verdict ? "" : verdict.error());
    } else {
      ASSERT_FALSE(verdict) << c.name;
      // rfind from position 0 can match only at the start, so this compares a prefix and lets the
      // message go on after it.
      EXPECT_EQ(verdict.error().rfind(c.refusal, 0), 0u) << c.name << ": " << verdict.error();
    }
    // The same verdict over a file read from its descriptor, with the digest of what was checked.
    auto signature = parse_minisign_signature(c.signature);
    // A text that does not parse gives nothing to pass to the file check; its refusal was already
    // tested above.
    if (!signature) continue;
    const std::filesystem::path file = dir_.path() / "checked";
    testing::write_file(file, c.data);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto digest =
        verify_minisign_file(*parse_minisign_key(keys_.public_base64()), *signature, fd, "it");
    ASSERT_EQ(digest.has_value(), verdict.has_value()) << c.name;
    if (!verdict) {
      EXPECT_EQ(digest.error(), verdict.error()) << c.name;
    } else {
      std::array<std::uint8_t, 64> expected{};
      // libsodium's generic hash without a key and with 64 bytes of output is BLAKE2b-512, so the
      // expected digest is computed apart from the code under test.
      crypto_generichash(expected.data(), expected.size(),
                         reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(),
                         nullptr, 0);
      EXPECT_EQ(*digest, expected) << c.name;
      // Uses the descriptor that verification has just worked on, so it must read from the start
      // wherever the offset was left.
      EXPECT_EQ(*file_digest(fd, "it"), expected) << c.name;
    }
    ::close(fd);
  }
}

TEST_F(Minisign, ReadsTheKeyInEachFormAndRefusesBrokenOnes) {
  const std::string signature = keys_.sign(package_);
  const std::string file = keys_.public_file();
  const std::string key_line = lines_of(file)[1];
  for (const std::string& key : {keys_.public_base64(), file, key_line}) {
    EXPECT_TRUE(verify_minisign(key, signature, bytes_of(package_text_))) << key;
  }
  // In order: nothing at all, a key 3 bytes short, valid base64 of unrelated text, and a key whose
  // first mark byte is changed from "E" to "D".
  const std::string broken[] = {"", key_line.substr(0, key_line.size() - 4),
                                base64("not a key file"), flip_in_base64(key_line, 0)};
  for (const std::string& key : broken) {
    Status verdict = verify_minisign(key, signature, bytes_of(package_text_));
    ASSERT_FALSE(verdict) << key;
    EXPECT_EQ(verdict.error(), "the update key is not a valid minisign public key") << key;
  }
  // The same key with one bit of the public half changed refuses the genuine signature.
  std::string raw = std::move(decode_base64(key_line)).value();
  // The key's 32 bytes start after the 2 of the mark and 8 of the id, so byte 20 lies among them.
  // The key still parses and its id still matches, which leaves the refusal to the signature
  // check.
  raw[20] = static_cast<char>(raw[20] ^ 0x01);
  EXPECT_FALSE(verify_minisign(base64(raw), signature, bytes_of(package_text_)));
}

}  // namespace
}  // namespace quarvel
