/*
 * Makes key pairs and signatures by running the minisign tool, and encodes bytes as base64 with
 * libsodium. The constructor writes both key files, and the other methods go back to those files,
 * so the folder must outlive the object's use. A tool run that fails throws with the tool's error
 * output.
 */
#include "support/minisign_keys.h"

#include <sodium.h>

#include <stdexcept>

#include "support/git_fixture.h"

namespace quarvel::testing {

MinisignKeys::MinisignKeys(const std::filesystem::path& dir)
    : pub_(dir / "minisign.pub"), sec_(dir / "minisign.key") {
  std::filesystem::create_directories(dir);
  // -W makes a key without a password, so neither this run nor a later signing prompts for one; -f
  // replaces a pair already in the folder.
  const CommandOutput made =
      run_command({"minisign", "-G", "-W", "-f", "-p", pub_.string(), "-s", sec_.string()});
  if (made.exit_code != 0)
    throw std::runtime_error("minisign could not make a key pair: " + made.err);
}

std::string MinisignKeys::public_file() const { return read_file(pub_); }

std::string MinisignKeys::public_base64() const { return base64(public_file()); }

std::string MinisignKeys::sign(const std::filesystem::path& file, bool prehashed,
                               const std::string& trusted_comment) const {
  const std::filesystem::path out = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S",           "-s", sec_.string(),
                                   "-m",       file.string(),  "-x", out.string(),
                                   "-t",       trusted_comment};
  // -l signs the file's content itself instead of its hash.
  if (!prehashed) argv.push_back("-l");
  const CommandOutput signed_out = run_command(argv);
  if (signed_out.exit_code != 0)
    throw std::runtime_error("minisign could not sign: " + signed_out.err);
  return read_file(out);
}

std::string release_comment(const std::string& file, const std::string& version) {
  return "timestamp:1765900000 file:" + file + " version:" + version;
}

std::string base64(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  // The macro's length counts a terminating zero: 3 bytes give 4 characters plus 1, so 5 here and
  // 4 after the resize below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

}  // namespace quarvel::testing
