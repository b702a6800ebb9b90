// The console's word splitter. Any typed text splits without fault; and any list of words, written
// back with the splitter's own quoting (runs without a single quote inside '...', single quotes
// inside "...", '' for an empty word), splits back into exactly that list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "git/raw.h"

namespace {

std::string quoted(const std::string& word) {
  if (word.empty()) return "''";
  std::string out;
  std::size_t i = 0;
  while (i < word.size()) {
    const bool single = word[i] == '\'';
    std::size_t end = i;
    while (end < word.size() && (word[end] == '\'') == single) ++end;
    const char quote = single ? '"' : '\'';
    out += quote;
    out.append(word, i, end - i);
    out += quote;
    i = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string typed = input.ConsumeRandomLengthString(512);
  for (const auto& word : quarvel::split_command_line(typed))
    FUZZ_CHECK(word.size() <= typed.size());

  std::vector<std::string> words;
  while (input.remaining_bytes() > 0 && words.size() < 16) {
    words.push_back(input.ConsumeRandomLengthString(64));
  }
  std::string line;
  for (const auto& word : words) {
    if (!line.empty()) line += ' ';
    line += quoted(word);
  }
  FUZZ_CHECK(quarvel::split_command_line(line) == words);
  return 0;
}
