// Minisign key pairs and signatures made at test time with the minisign tool; no key is kept.
#pragma once

#include <filesystem>
#include <string>

namespace quarvel::testing {

class MinisignKeys {
 public:
  // A new key pair (no password) in dir.
  explicit MinisignKeys(const std::filesystem::path& dir);

  // The public key file's text, and that text as base64 (the form a build setting carries).
  std::string public_file() const;
  std::string public_base64() const;
  // Signs a file: prehashed (minisign's default) or plain (its legacy form). Answers the signature
  // file's text.
  std::string sign(const std::filesystem::path& file, bool prehashed = true,
                   const std::string& trusted_comment = "timestamp:0\tfile:package") const;

 private:
  std::filesystem::path pub_, sec_;
};

std::string base64(const std::string& bytes);

// The trusted comment an update package is signed with: it names the package's file and version.
std::string release_comment(const std::string& file, const std::string& version);

}  // namespace quarvel::testing
