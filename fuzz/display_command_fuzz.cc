// The shown command: "git" and each argument after one space, an argument that is empty or holds
// white space or a special character in double quotes with backslash and double quote escaped.
// Read back by that rule, the text gives exactly the arguments it was made from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "git/runner.h"

namespace {

std::optional<quarvel::Args> read_back(std::string_view shown) {
  if (!shown.starts_with("git")) return std::nullopt;
  shown.remove_prefix(3);
  quarvel::Args args;
  while (!shown.empty()) {
    if (shown.front() != ' ') return std::nullopt;
    shown.remove_prefix(1);
    std::string arg;
    if (!shown.empty() && shown.front() == '"') {
      std::size_t i = 1;
      for (;; ++i) {
        if (i >= shown.size()) return std::nullopt;
        if (shown[i] == '"') break;
        if (shown[i] == '\\') {
          if (++i >= shown.size()) return std::nullopt;
          if (shown[i] != '\\' && shown[i] != '"') return std::nullopt;
        }
        arg += shown[i];
      }
      shown.remove_prefix(i + 1);
    } else {
      const std::size_t end = shown.find(' ');
      arg = std::string(shown.substr(0, end));
      shown = end == std::string_view::npos ? std::string_view{} : shown.substr(end);
      if (arg.empty()) return std::nullopt;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The arguments: the input cut at each NUL (no argument reaches git holding one).
  quarvel::Args args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (size > 0) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const std::string shown = quarvel::display_command(args);
  const auto back = read_back(shown);
  FUZZ_CHECK(back);
  FUZZ_CHECK(*back == args);
  return 0;
}
